// The status channel's messages, written and read with nlohmann::json (Debian's nlohmann-json3-dev: a
// well-kept, header-only parser that reports bad input without exceptions when asked to).
#include "exchange/StatusChannel.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::json;

// More bins than any waterfall draws: a line claiming more is not a status line.
constexpr std::size_t MaxSpectrumBins = 4096;
// In bytes of UTF-8, not characters; a longer string makes the whole line invalid.
constexpr std::size_t MaxFormLength = 64;

// Rounds to one decimal: 14.26 becomes 142.6, then 143, then 14.3. NaN, infinity and values that
// overflow when scaled come back unchanged.
double Tenths(double value) {
    const double scaled = value * 10.0;
    return std::isfinite(scaled) ? std::round(scaled) / 10.0 : value;
}

// Reads an optional member into `out`; false when it is there with the wrong type or an absurd value.
bool Read(const Json& object, const char* key, double& out) {
    // A missing member counts as success and leaves `out` as it was, so the caller's default
    // stands. The other overloads keep the same rule.
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_number())
        return false;
    out = it->get<double>();
    return std::isfinite(out);
}

bool Read(const Json& object, const char* key, std::uint64_t& out) {
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    // Only whole numbers without a sign pass: -1 and 3.0 are both refused.
    if (!it->is_number_unsigned())
        return false;
    out = it->get<std::uint64_t>();
    return true;
}

bool Read(const Json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

bool Read(const Json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    // StatusLine writes an empty form as null, so null has to be accepted here like a missing
    // member.
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string() || it->get_ref<const std::string&>().size() > MaxFormLength)
        return false;
    out = it->get<std::string>();
    return true;
}

bool ReadBins(const Json& object, std::vector<float>& out) {
    const auto bins = object.find("db");
    if (bins == object.end())
        return true;
    // The size is checked before the reserve, so that the sender's count cannot set the size of
    // the allocation.
    if (!bins->is_array() || bins->size() > MaxSpectrumBins)
        return false;
    out.reserve(bins->size());
    for (const Json& bin : *bins) {
        // Beyond a float's range is no power in dB either.
        if (!bin.is_number() || !std::isfinite(bin.get<float>()))
            return false;
        out.push_back(bin.get<float>());
    }
    return true;
}

bool ReadGain(const Json& object, std::optional<double>& out) {
    const auto it = object.find("gain");
    // Both cases leave `out` empty, which stands for automatic gain. Any other string fails in
    // Read, as it is not a number.
    if (it == object.end() || *it == "auto")
        return true;
    double gain = 0.0;
    if (!Read(object, "gain", gain))
        return false;
    out = gain;
    return true;
}

// The radio part; nothing when it is absent or bad, with `bad` telling which.
std::optional<RadioStatus> ReadRadio(const Json& object, bool& bad) {
    // This return leaves `bad` untouched, so the caller has to pass it in as false.
    const auto it = object.find("radio");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    RadioStatus radio;
    // The chain stops at the first failure, so the range checks at its end see only members that
    // were read or kept their defaults. The offset may be negative, and low may equal high.
    bad = !it->is_object() || !Read(*it, "locked", radio.Locked) || !Read(*it, "offset", radio.OffsetHz) ||
          !Read(*it, "carrier", radio.CarrierHz) || !Read(*it, "tuning", radio.TuningHz) ||
          !Read(*it, "span", radio.SpanHz) || !Read(*it, "rate", radio.RateHz) ||
          !ReadGain(*it, radio.GainDb) || !Read(*it, "ppm", radio.Ppm) || !Read(*it, "low", radio.LowHz) ||
          !Read(*it, "high", radio.HighHz) || !Read(*it, "floor", radio.NoiseFloorDb) ||
          !Read(*it, "overflows", radio.Overflows) || !ReadBins(*it, radio.SpectrumDb) ||
          radio.CarrierHz < 0.0 || radio.TuningHz < 0.0 || radio.SpanHz < 0.0 || radio.RateHz < 0.0 ||
          radio.HighHz < radio.LowHz;
    if (bad)
        return std::nullopt;
    return radio;
}

bool ReadSpectrum(const Json& object, DecoderStatus& status) {
    const auto it = object.find("spectrum");
    if (it == object.end())
        return true;
    // On failure `status` may already be partly filled; ParseStatusLine then discards it whole.
    return it->is_object() && Read(*it, "high", status.SpectrumHighHz) && status.SpectrumHighHz >= 0.0 &&
           ReadBins(*it, status.SpectrumDb);
}

Json RadioObject(const RadioStatus& radio) {
    Json bins = Json::array();
    // A float widened to double would be written with its stray digits, -87.3 as -87.30000305 and
    // so on; rounding keeps the line short.
    for (const float bin : radio.SpectrumDb)
        bins.push_back(Tenths(static_cast<double>(bin)));
    return Json{
        {"locked", radio.Locked},
        {"offset", Tenths(radio.OffsetHz)},
        {"carrier", Tenths(radio.CarrierHz)},
        {"tuning", Tenths(radio.TuningHz)},
        {"span", radio.SpanHz},
        {"rate", radio.RateHz},
        {"gain", radio.GainDb ? Json(Tenths(*radio.GainDb)) : Json("auto")},
        {"ppm", Tenths(radio.Ppm)},
        {"low", radio.LowHz},
        {"high", radio.HighHz},
        {"db", std::move(bins)},
        {"floor", Tenths(radio.NoiseFloorDb)},
        {"overflows", radio.Overflows},
    };
}

bool ReadFrames(const Json& object, DecoderStatus& status) {
    const auto it = object.find("frames");
    if (it == object.end())
        return true;
    return it->is_object() && Read(*it, "whole", status.FramesWhole) &&
           Read(*it, "doubtful", status.FramesDoubtful) && Read(*it, "characters", status.FramesByCharacter);
}

std::optional<Json> ParseObject(std::string_view line) {
    // The length is checked first, so an overlong line is not parsed at all.
    if (line.size() > MaxStatusLineBytes)
        return std::nullopt;
    // The last argument turns exceptions off: bad input gives a discarded value, tested next.
    Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    // Arrays, bare numbers and null are valid JSON too, but the readers look members up by key and
    // need an object.
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    return object;
}

} // namespace

// Derives the second path from the first: "/tmp/a/decoder.sock" gives
// "/tmp/a/decoder.status.sock", while "/tmp/a/dx" gives "/tmp/a/dx.status".
std::string StatusSocketPath(const std::string& exchangeSocketPath) {
    constexpr std::string_view Suffix = ".sock";
    if (exchangeSocketPath.ends_with(Suffix))
        return exchangeSocketPath.substr(0, exchangeSocketPath.size() - Suffix.size()) + ".status.sock";
    return exchangeSocketPath + ".status";
}

std::string StatusLine(const DecoderStatus& status) {
    Json bins = Json::array();
    for (const float bin : status.SpectrumDb)
        bins.push_back(Tenths(static_cast<double>(bin)));
    Json line{
        {"signal", status.Signal},
        {"tone", Tenths(status.ToneHz)},
        {"snr", Tenths(status.SnrDb)},
        {"wpm", Tenths(status.Wpm)},
        {"level", Tenths(status.LevelDbfs)},
        {"clipped", status.Clipped},
        {"spectrum", {{"high", status.SpectrumHighHz}, {"db", std::move(bins)}}},
        {"frames",
         {{"whole", status.FramesWhole},
          {"doubtful", status.FramesDoubtful},
          {"characters", status.FramesByCharacter}}},
        {"form", status.Form.empty() ? Json(nullptr) : Json(status.Form)},
    };
    // Without a radio the member is left out, which ReadRadio takes as no radio rather than a bad
    // one.
    if (status.Radio)
        line["radio"] = RadioObject(*status.Radio);
    // Without indentation the JSON has no line breaks of its own, and those inside strings are
    // escaped, so the final one alone ends the message. Invalid UTF-8 is replaced, where the
    // default would throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string RequestLine(const DecoderRequest& request) {
    // An explicit object, so that an empty request is written as {} and not as null, which
    // ParseObject would refuse.
    Json line = Json::object();
    if (request.Configuration)
        line["config"] = *request.Configuration;
    if (request.ToneHz)
        line["tone"] = *request.ToneHz;
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<DecoderStatus> ParseStatusLine(std::string_view line) {
    const std::optional<Json> object = ParseObject(line);
    DecoderStatus status;
    // The test of `object` has to come first, since the readers after it dereference it. One bad
    // member among these refuses the whole line.
    if (!object || !Read(*object, "signal", status.Signal) || !Read(*object, "tone", status.ToneHz) ||
        !Read(*object, "snr", status.SnrDb) || !Read(*object, "wpm", status.Wpm) ||
        !Read(*object, "level", status.LevelDbfs) || !Read(*object, "clipped", status.Clipped) ||
        !ReadSpectrum(*object, status) || !ReadFrames(*object, status) || !Read(*object, "form", status.Form))
        return std::nullopt;
    // A bad radio part costs only itself: the decoder's hearing is still worth showing.
    status.Radio = ReadRadio(*object, status.RadioDropped);
    return status;
}

std::optional<DecoderRequest> ParseRequestLine(std::string_view line) {
    const std::optional<Json> object = ParseObject(line);
    if (!object)
        return std::nullopt;
    DecoderRequest request;
    std::string configuration;
    const bool hasConfiguration = object->contains("config");
    // Read alone would let null through, so the type is checked here as well. Read's length limit
    // applies to the configuration too.
    if (hasConfiguration && (!(*object)["config"].is_string() || !Read(*object, "config", configuration)))
        return std::nullopt;
    // Tested by presence, not content: an empty string is still a request and differs from no
    // "config" at all.
    if (hasConfiguration)
        request.Configuration = configuration;
    if (object->contains("tone")) {
        double tone = 0.0;
        // Zero passes; only negative tones and values that are not finite numbers are refused.
        if (!Read(*object, "tone", tone) || tone < 0.0)
            return std::nullopt;
        request.ToneHz = tone;
    }
    return request;
}

// Partial and Skipping carry an unfinished line from one call to the next: "ab" returns nothing,
// then "c\nde" returns "abc" and keeps "de".
std::vector<std::string> LineSplitter::Add(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // The limit leaves out the line break, so a line of exactly MaxBytes is kept.
        if (!Skipping && Partial.size() + piece.size() <= MaxBytes) {
            Partial.append(piece);
        } else if (!Skipping) {
            // Set once for each oversized line, which is therefore counted once however many
            // pieces it comes in; the rest is dropped up to its line break.
            Skipping = true;
            Partial.clear();
            ++OversizedCount;
        }
        // No line break yet: what was gathered, or the skipping, waits for the next call.
        if (end == std::string_view::npos)
            break;
        if (!Skipping)
            lines.push_back(std::move(Partial));
        // A moved-from string has no specified content, so it is cleared before the next line is
        // gathered.
        Partial.clear();
        Skipping = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}
