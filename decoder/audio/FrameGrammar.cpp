// Frame grammar from the codec's own reading of a configuration string.
#include "decoder/audio/FrameGrammar.h"

#include "codec/UlvaneEdu.h"

#include <cstdlib>

namespace {

constexpr std::string_view HexDigits = "0123456789ABCDEF";
// Leading digits of a field as in the frame before: equal is likely, one step away fairly likely. The
// bonus stays a fraction of what one element's evidence gives on a readable signal, so that a real
// change that the audio shows always wins.
constexpr double SameLeadBonus = 1.5;
constexpr double NextLeadBonus = 0.75;
constexpr double SameSecondBonus = 0.75;

int HexValue(char c) {
    const std::size_t at = HexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The raw width of one channel: the record's total width with every other channel unused.
int FieldWidth(const TUlvaneResult& config, int channel) {
    TUlvaneResult alone;
    alone.Assign(config);
    for (int other = FirstChannel; other <= LastChannel; ++other)
        if (other != channel)
            alone.ChannelTypes[other] = ctUnused;
    return alone.GetRawDataLength();
}

} // namespace

bool FrameGrammar::Fits(std::string_view text) const {
    if (text.size() != Places.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Places[i].Alphabet.find(text[i]) == std::string_view::npos)
            return false;
    return true;
}

std::optional<FrameGrammar> FrameGrammarOf(const std::string& configuration) {
    TUlvaneResult config;
    config.SetConfigString(configuration);
    if (config.Transmission != dtRaw || config.GetRawDataLength() == 0)
        return std::nullopt;
    FrameGrammar grammar;
    grammar.Configuration = config.GetConfigString();
    int field = 0;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        const int width = FieldWidth(config, channel);
        if (width == 0)
            continue;
        for (int digit = 0; digit < width; ++digit)
            grammar.Places.push_back({HexDigits, field, digit});
        ++field;
    }
    return grammar;
}

PlaceChoices TelemetryPrior(const FrameGrammar& grammar, std::string_view previous) {
    const bool known = grammar.Fits(previous);
    PlaceChoices choices(grammar.Width());
    for (std::size_t i = 0; i < grammar.Width(); ++i) {
        const FrameGrammar::Place& place = grammar.Places[i];
        const int before = known ? HexValue(previous[i]) : -1;
        for (const char c : place.Alphabet) {
            double prior = 0.0;
            if (before >= 0 && place.Digit == 0)
                prior = c == previous[i] ? SameLeadBonus
                                         : (std::abs(HexValue(c) - before) == 1 ? NextLeadBonus : 0.0);
            else if (before >= 0 && place.Digit == 1)
                prior = c == previous[i] ? SameSecondBonus : 0.0;
            choices[i].emplace_back(c, prior);
        }
    }
    return choices;
}
