// Frame grammar from the codec's own reading of a configuration string.
#include "decoder/audio/FrameGrammar.h"

#include "codec/UlvaneEdu.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::string_view HexDigits = "0123456789ABCDEF";
// A field's digits as in the frame before, or one step away, for all but its last digit (which changes
// from frame to frame): [0] the digit just before the last, [1] those further left. The bonus stays well
// below what one element's evidence gives on a readable signal, so that a real change that the audio
// shows always wins; it decides only between characters that the audio leaves about equal.
struct Bonus {
    double Same;
    double Step;
};
constexpr Bonus DigitBonus[] = {{1.5, 0.75}, {3.0, 1.5}};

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
            grammar.Places.push_back({HexDigits, field, digit, width});
        ++field;
    }
    return grammar;
}

PlaceChoices TelemetryPrior(const FrameGrammar& grammar, std::string_view previous) {
    const bool known = previous.size() == grammar.Width();
    PlaceChoices choices(grammar.Width());
    for (std::size_t i = 0; i < grammar.Width(); ++i) {
        const FrameGrammar::Place& place = grammar.Places[i];
        const int before = known ? HexValue(previous[i]) : -1;
        const int after = place.Width - 1 - place.Digit; // digits of the field after this one
        for (const char c : place.Alphabet) {
            double prior = 0.0;
            if (before >= 0 && after > 0) {
                const Bonus& bonus = DigitBonus[std::min(after, 2) - 1];
                prior =
                    c == previous[i] ? bonus.Same : (std::abs(HexValue(c) - before) == 1 ? bonus.Step : 0.0);
            }
            choices[i].emplace_back(c, prior);
        }
    }
    return choices;
}
