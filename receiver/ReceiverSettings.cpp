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

// The shortest text that reads back to the same number, whatever the locale.
std::string NumberText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::optional<double> Number(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> Within(std::optional<double> value, double low, double high) {
    return value && *value >= low && *value <= high ? value : std::nullopt;
}

// "403.5M;gain=30;ppm=-2;device=driver=rtlsdr": the device's arguments or the server come last and
// are taken whole, whatever they hold.
std::optional<RadioSettings> ParseRadio(std::string_view text) {
    RadioSettings radio;
    const std::size_t first = text.find(';');
    const std::optional<double> hz = ParseRadioFrequency(text.substr(0, first));
    if (!hz)
        return std::nullopt;
    radio.FrequencyHz = *hz;
    text = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view piece = text.substr(0, end);
        if (piece.starts_with("device=") || piece.starts_with("rtl-tcp=")) {
            const std::size_t equals = text.find('=');
            const std::string_view value = text.substr(equals + 1);
            if (piece.starts_with("device="))
                radio.Device = value;
            else if (IsHostAndPort(value))
                radio.RtlTcp = value;
            else
                return std::nullopt;
            return radio;
        }
        if (piece == "gain=auto") {
            radio.GainDb.reset();
        } else if (piece.starts_with("gain=")) {
            radio.GainDb = Within(Number(piece.substr(5)), LowestGainDb, HighestGainDb);
            if (!radio.GainDb)
                return std::nullopt;
        } else if (piece.starts_with("ppm=")) {
            const std::optional<double> ppm = Within(Number(piece.substr(4)), -LargestPpm, LargestPpm);
            if (!ppm)
                return std::nullopt;
            radio.Ppm = *ppm;
        } else {
            return std::nullopt;
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return radio;
}

std::vector<std::string> RadioArguments(const RadioSettings& radio) {
    std::vector<std::string> arguments{"sdr", "--freq", NumberText(radio.FrequencyHz), "--gain",
                                       radio.GainDb ? NumberText(*radio.GainDb) : std::string("auto")};
    if (radio.Ppm != 0.0)
        arguments.insert(arguments.end(), {"--ppm", NumberText(radio.Ppm)});
    if (!radio.RtlTcp.empty())
        arguments.insert(arguments.end(), {"--rtl-tcp", radio.RtlTcp});
    else if (!radio.Device.empty())
        arguments.insert(arguments.end(), {"--device", radio.Device});
    return arguments;
}

} // namespace

std::optional<double> ParseRadioFrequency(std::string_view text) {
    double scale = 1.0;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) {
        scale = text.back() == 'k' ? 1e3 : 1e6;
        text.remove_suffix(1);
    }
    const std::optional<double> value = Number(text);
    if (!value)
        return std::nullopt;
    return Within(std::round(*value * scale), LowestRadioHz, HighestRadioHz);
}

std::string RadioFrequencyText(double hz) {
    const double scale = hz >= 1e6 ? 1e6 : hz >= 1e3 ? 1e3 : 1.0;
    char text[48];
    std::snprintf(text, sizeof(text), "%.6f", hz / scale);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown + (scale == 1e6 ? "M" : scale == 1e3 ? "k" : "");
}

bool IsHostAndPort(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
        return false;
    // An IPv6 address goes in brackets; a bare one has colons that would make its port ambiguous.
    if (host.front() == '[')
        return host.size() > 2 && host.back() == ']';
    return host.find_first_of(":[] \t") == std::string_view::npos;
}

std::string RadioSourceText(const RadioSettings& radio) {
    std::string text = "sdr:" + RadioFrequencyText(radio.FrequencyHz);
    if (radio.GainDb)
        text += ";gain=" + NumberText(*radio.GainDb);
    if (radio.Ppm != 0.0)
        text += ";ppm=" + NumberText(radio.Ppm);
    if (!radio.RtlTcp.empty())
        text += ";rtl-tcp=" + radio.RtlTcp;
    else if (!radio.Device.empty())
        text += ";device=" + radio.Device;
    return text;
}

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
    case ReceiverSource::Radio:
        // The radio's channel gives the tone itself: no tone to look near.
        return RadioArguments(settings.Radio);
    }
    if (settings.ToneHz > 0.0)
        arguments.insert(arguments.end(), {"--tone", ToneText(settings.ToneHz)});
    return arguments;
}

std::optional<ReceiverSettings> ParseReceiverSource(const std::string& text) {
    ReceiverSettings settings;
    if (text.starts_with("sdr:")) {
        const std::optional<RadioSettings> radio = ParseRadio(std::string_view(text).substr(4));
        if (!radio)
            return std::nullopt;
        settings.Source = ReceiverSource::Radio;
        settings.Radio = *radio;
        return settings;
    }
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
    case ReceiverSource::Radio:
        return RadioSourceText(settings.Radio);
    }
    if (settings.ToneHz > 0.0 && settings.Source != ReceiverSource::Practice &&
        settings.Source != ReceiverSource::External) {
        // Appended piece by piece: GCC 12 at -O3 takes "@" + a temporary for an overlapping copy.
        text += '@';
        text += ToneText(settings.ToneHz);
    }
    return text;
}
