// The decoder's command line for each source, and the short form of a source.
#include "receiver/ReceiverSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Practice runs the flight six times faster than real time. The Morse itself keeps its real speed, so
// the six broadcasts after switch-on take about 100 s, 600 of the sonde's seconds: the sonde stays on the
// ground for 1200 of them, so that data frames come from the ground before the launch (a shorter wait
// launched it during the broadcasts, and its first row was already a kilometre up), and repeats the
// broadcast pair once more on the ground for a class that starts detecting late.
const std::vector<std::string> PracticeArguments{"practice",      "--speedup", "6",     "--ground", "1200",
                                                 "--rebroadcast", "600",       "--snr", "12"};

constexpr double LowestToneHz = 100.0;
constexpr double HighestToneHz = 4000.0;

std::string ToneText(double hz) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", hz);
    return text;
}

} // namespace

std::vector<std::string> DecoderArguments(const ReceiverSettings& settings) {
    std::vector<std::string> arguments;
    switch (settings.Source) {
    case ReceiverSource::External:
        return {};
    case ReceiverSource::Practice:
        return PracticeArguments;
    case ReceiverSource::SoundCard:
        arguments = {"audio", "--device", settings.Device.empty() ? std::string("default") : settings.Device};
        break;
    case ReceiverSource::Recording:
        arguments = {"wav", settings.Recording, "--realtime"};
        break;
    }
    if (settings.ToneHz > 0.0)
        arguments.insert(arguments.end(), {"--tone", ToneText(settings.ToneHz)});
    return arguments;
}

std::optional<ReceiverSettings> ParseReceiverSource(const std::string& text) {
    ReceiverSettings settings;
    std::string kind = text;
    if (const std::size_t at = text.rfind('@'); at != std::string::npos) {
        const std::string tone = text.substr(at + 1);
        double hz = 0.0;
        const auto [end, error] = std::from_chars(tone.data(), tone.data() + tone.size(), hz);
        // Not a number: an "@" of a file's name.
        if (error == std::errc() && end == tone.data() + tone.size()) {
            if (!std::isfinite(hz) || hz < LowestToneHz || hz > HighestToneHz)
                return std::nullopt;
            settings.ToneHz = hz;
            kind = text.substr(0, at);
        }
    }
    const std::size_t colon = kind.find(':');
    const std::string name = kind.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : kind.substr(colon + 1);
    if (name == "practice" && colon == std::string::npos)
        settings.Source = ReceiverSource::Practice;
    else if (name == "external" && colon == std::string::npos)
        settings.Source = ReceiverSource::External;
    else if (name == "audio") {
        settings.Source = ReceiverSource::SoundCard;
        if (colon != std::string::npos && value.empty())
            return std::nullopt;
        if (!value.empty())
            settings.Device = value;
    } else if (name == "wav" && !value.empty()) {
        settings.Source = ReceiverSource::Recording;
        settings.Recording = value;
    } else {
        return std::nullopt;
    }
    return settings;
}

std::string ReceiverSourceText(const ReceiverSettings& settings) {
    std::string text;
    switch (settings.Source) {
    case ReceiverSource::Practice:
        text = "practice";
        break;
    case ReceiverSource::External:
        text = "external";
        break;
    case ReceiverSource::SoundCard:
        text = "audio:" + settings.Device;
        break;
    case ReceiverSource::Recording:
        text = "wav:" + settings.Recording;
        break;
    }
    if (settings.ToneHz > 0.0 && settings.Source != ReceiverSource::Practice &&
        settings.Source != ReceiverSource::External) {
        // Appended piece by piece: GCC 12 at -O3 takes "@" + a temporary for an overlapping copy.
        text += '@';
        text += ToneText(settings.ToneHz);
    }
    return text;
}
