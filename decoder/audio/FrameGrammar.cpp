// Frame grammar from the codec's own reading of a configuration string.
#include "decoder/audio/FrameGrammar.h"

#include "codec/UlvaneEdu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr std::string_view HexDigits = "0123456789ABCDEF";
// A field jumps to any value this often (a sensor's fault, a frame misread earlier): every value keeps
// some chance, so that a real change that the audio shows always wins.
constexpr double JumpShare = 0.2;
// The prior counts this much of its log-probability: between the likeliest digit and the least likely
// there are then PriorWeight * log(16 / JumpShare), about 2.2 nats, less than a frame reader needs to
// call a place certain. A place that the audio does not show at all stays doubtful, whatever the prior.
constexpr double PriorWeight = 0.5;
constexpr double TrendWeight = 0.3; // of each measured change in the trend and spread
constexpr double MinSpread = 1.0;   // in counts, per frame
constexpr int MaxPriorWidth = 4;    // wider fields (none today) get no prior
// A field is unexpected beyond this many spreads (per frame since the last one read) and counts from its
// trend; before a change was measured, its spread is taken as this many counts.
constexpr double UnexpectedSpreads = 4.0;
constexpr double UnexpectedCounts = 3.0;
constexpr double UnknownSpread = 9.0;
// A field marked unexpected is misread or varies more than its spread knew (the launch, a cloud layer's
// humidity): each mark doubles the spread, so that real variation is taken after a frame or two, while a
// misread digit, tens to thousands of counts off, stays far beyond even the widened spread.
constexpr double SpreadWidening = 2.0;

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

FrameGrammar FrameGrammarOfWidth(std::size_t width) {
    FrameGrammar grammar;
    grammar.Places.assign(width, {HexDigits, -1, 0, 1});
    return grammar;
}

namespace {

constexpr char PrimaryMark = '_';
constexpr int MaxPrimaries = 3;

std::vector<std::pair<char, double>> Choices(std::string_view alphabet) {
    std::vector<std::pair<char, double>> choices;
    for (const char c : alphabet)
        choices.emplace_back(c, 0.0);
    return choices;
}

// The letters of every channel type, as the codec names them, and the primary's mark.
std::string ChannelMarks() {
    std::string marks;
    for (int type = 0; type <= 0xFF; ++type)
        marks += ChannelTypeToStr(static_cast<TChannelType>(type));
    return marks + PrimaryMark;
}

std::vector<PlaceChoices> Shapes() {
    const std::string marks = ChannelMarks();
    std::vector<PlaceChoices> shapes;
    for (const TUlvaneModel model : {um4A, um4B, um4C}) { // the 6B sends no raw frames
        TUlvaneResult config;
        config.Model = model;
        int channels = 0;
        for (int channel = FirstChannel; channel <= LastChannel; ++channel)
            channels += config.IsChannelAvailable(channel) ? 1 : 0;
        const std::string name = ModelToStr(model);
        for (int primaries = 0; primaries <= MaxPrimaries; ++primaries) {
            PlaceChoices shape = {Choices(name.substr(0, 1)), Choices(name.substr(1, 1)), Choices("R"),
                                  Choices(":")};
            shape.resize(shape.size() + static_cast<std::size_t>(channels + primaries), Choices(marks));
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

} // namespace

const std::vector<PlaceChoices>& ConfigurationShapes() {
    static const std::vector<PlaceChoices> shapes = Shapes();
    return shapes;
}

TelemetryHistory::TelemetryHistory(const FrameGrammar& grammar) {
    for (std::size_t i = 0; i < grammar.Width(); ++i) {
        Alphabets.push_back(grammar.Places[i].Alphabet);
        if (grammar.Places[i].Digit == 0 && grammar.Places[i].Field >= 0)
            Fields.push_back({i, grammar.Places[i].Width});
    }
}

namespace {

// A field's value in a frame, -1 when a place is not a digit.
template <typename Field>
int FieldValue(const Field& field, std::string_view frame) {
    int value = 0;
    for (int d = 0; d < field.Width && value >= 0; ++d) {
        const int digit = HexValue(frame[field.First + static_cast<std::size_t>(d)]);
        value = digit < 0 ? -1 : value * 16 + digit;
    }
    return value;
}

// Whether a field that was unexpected in the frame before, at `jumped`, is confirmed by `value`: it stayed
// where it jumped to (a step), or it went on from there at the new rate (the sonde began to climb, or
// climbs faster than the trend knew). A misread digit does neither: the next frame goes back to the trend.
template <typename Field>
bool ReadsAlike(const Field& field, int jumped, int value, int steps, double tolerance) {
    if (std::abs(value - jumped) <= tolerance)
        return true;
    if (steps < 2)
        return false;
    const double rate = static_cast<double>(jumped - field.Last) / (steps - 1);
    return std::abs(value - (jumped + rate)) <= tolerance;
}

} // namespace

std::vector<std::size_t> TelemetryHistory::Unexpected(std::string_view frame) {
    std::vector<std::size_t> places;
    if (frame.size() != Alphabets.size())
        return places;
    for (Field& field : Fields) {
        const int value = FieldValue(field, frame);
        const int jumped = std::exchange(field.Jumped, -1);
        if (value < 0 || field.Last < 0)
            continue;
        const int steps = field.Missed + 1;
        const double spread = field.Steps == 0 ? UnknownSpread : std::max(field.Spread, MinSpread);
        const double tolerance = UnexpectedSpreads * spread * steps + UnexpectedCounts;
        const bool far = std::abs(value - (field.Last + field.Trend * steps)) > tolerance;
        if (!far || (jumped >= 0 && ReadsAlike(field, jumped, value, steps, tolerance)))
            continue;
        field.Jumped = value;
        field.Spread = std::max(field.Spread, MinSpread) * SpreadWidening;
        for (int d = 0; d < field.Width; ++d)
            places.push_back(field.First + static_cast<std::size_t>(d));
    }
    return places;
}

void TelemetryHistory::Add(std::string_view frame) {
    if (frame.size() != Alphabets.size())
        return;
    for (Field& field : Fields) {
        const int value = FieldValue(field, frame);
        ++field.Missed;
        if (value < 0)
            continue;
        if (field.Last >= 0) {
            const double change = static_cast<double>(value - field.Last) / field.Missed;
            const double weight = field.Steps == 0 ? 1.0 : TrendWeight;
            field.Spread += weight * (std::abs(change - field.Trend) - field.Spread);
            field.Trend += weight * (change - field.Trend);
            ++field.Steps;
        }
        field.Last = value;
        field.Missed = 0;
    }
}

PlaceChoices TelemetryHistory::Prior() const {
    PlaceChoices choices(Alphabets.size());
    for (std::size_t i = 0; i < Alphabets.size(); ++i)
        for (const char c : Alphabets[i])
            choices[i].emplace_back(c, 0.0);
    for (const Field& field : Fields) {
        if (field.Last < 0 || field.Width > MaxPriorWidth)
            continue;
        // A Laplace distribution around the expected value, wider for every frame missed since.
        const int steps = field.Missed + 1;
        const double expected = field.Last + field.Trend * steps;
        const double scale = (std::max(field.Spread, MinSpread) + (field.Steps == 0 ? 8.0 : 0.0)) * steps;
        const int count = 1 << (4 * field.Width);
        std::vector<std::array<double, 16>> share(static_cast<std::size_t>(field.Width));
        for (auto& digits : share)
            digits.fill(0.0);
        double total = 0.0;
        for (int value = 0; value < count; ++value) {
            const double weight = std::exp(-std::abs(value - expected) / scale);
            total += weight;
            for (int d = 0; d < field.Width; ++d)
                share[static_cast<std::size_t>(d)]
                     [static_cast<std::size_t>((value >> (4 * (field.Width - 1 - d))) & 15)] += weight;
        }
        for (int d = 0; d < field.Width; ++d) {
            auto& place = choices[field.First + static_cast<std::size_t>(d)];
            for (auto& [c, prior] : place) {
                const double p =
                    share[static_cast<std::size_t>(d)][static_cast<std::size_t>(HexValue(c))] / total;
                prior = PriorWeight * std::log(16.0 * ((1.0 - JumpShare) * p + JumpShare / 16.0));
            }
        }
    }
    return choices;
}
