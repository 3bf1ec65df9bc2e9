// The audio commands' command line and their runs.
#include "decoder/audio/AudioCommands.h"

#include "codec/UlvaneEdu.h"
#include "decoder/CharacterServer.h"
#include "decoder/CwOptions.h"
#include "decoder/Transmitter.h"
#include "decoder/audio/AlsaSource.h"
#include "decoder/audio/DecodingLoop.h"
#include "decoder/audio/FldigiBridge.h"
#include "decoder/audio/WavSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

const char* const AudioUsage =
    "usage: caldrine-cw audio [--device NAME] [--tone HZ]\n"
    "       caldrine-cw wav FILE [--realtime] [--tone HZ]\n"
    "       caldrine-cw fldigi [--host 127.0.0.1] [--port 7362]\n"
    "       caldrine-cw simulate --wav FILE [--tone 700] [--rate 8000] [--snr DB] [--fading]\n"
    "                            [--drift HZ_PER_MIN] [--wpm 20] [--minutes 10] [--sent FILE]\n"
    "                            [--rayleigh DOPPLER_HZ] [--fade-depth DB] [--fade-rate 0.3]\n"
    "                            [--carrier OFFSET_HZ] [--carrier-level 10] [--second OFFSET_HZ]\n"
    "                            [--second-wpm 28] [--second-level 0] [--jitter SHARE]\n"
    "                            [--dash-ratio 3|LOW-HIGH] [--clicks PER_SECOND]\n"
    "                            [the simulated sonde's options: --config, --seed, --elevation, ...]\n"
    "common options: --socket PATH  --echo\n"
    "exit status: 0 done, 1 failure, 2 bad command line, 3 decoded from damaged audio (see the warning)\n";

namespace {

double Number(const std::string& option, const std::string& text, double low, double high) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(option + " needs a number, not \"" + text + "\"");
    if (value < low || value > high) {
        char range[96];
        std::snprintf(range, sizeof(range), " must lie between %g and %g", low, high);
        throw UsageError(option + range);
    }
    return value;
}

int Whole(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

using Setter = std::function<void(AudioOptions&, const std::string&)>;

struct ValueOption {
    std::vector<std::string> Commands;
    Setter Set;
};

const std::map<std::string, ValueOption>& ValueOptions() {
    static const std::map<std::string, ValueOption> options{
        {"--socket",
         {{"audio", "wav", "fldigi"}, [](AudioOptions& o, const std::string& v) { o.SocketPath = v; }}},
        {"--device", {{"audio"}, [](AudioOptions& o, const std::string& v) { o.Device = v; }}},
        {"--host", {{"fldigi"}, [](AudioOptions& o, const std::string& v) { o.Host = v; }}},
        {"--port",
         {{"fldigi"}, [](AudioOptions& o, const std::string& v) { o.Port = Whole("--port", v, 1, 65535); }}},
        {"--tone",
         {{"audio", "wav", "simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.ToneHz = Number("--tone", v, 100, 4000);
              o.Simulation.Tone.ToneHz = o.ToneHz;
          }}},
        {"--wav", {{"simulate"}, [](AudioOptions& o, const std::string& v) { o.Simulation.WavPath = v; }}},
        {"--sent", {{"simulate"}, [](AudioOptions& o, const std::string& v) { o.Simulation.SentPath = v; }}},
        {"--rate",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.SampleRate = Whole("--rate", v, 8000, 48000);
          }}},
        {"--snr",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.SnrDb = Number("--snr", v, -40, 80);
          }}},
        {"--drift",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.DriftHzPerMinute = Number("--drift", v, -1000, 1000);
          }}},
        {"--wpm",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) { o.Simulation.Tone.Wpm = Number("--wpm", v, 5, 60); }}},
        {"--rayleigh",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.Fading.RayleighDopplerHz = Number("--rayleigh", v, 0.001, 50);
          }}},
        {"--fade-depth",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.Fading.SineDepthDb = Number("--fade-depth", v, 0, 60);
          }}},
        {"--fade-rate",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.Fading.SineRateHz = Number("--fade-rate", v, 0.001, 50);
          }}},
        {"--carrier",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.CarrierOffsetHz = Number("--carrier", v, -3000, 3000);
          }}},
        {"--carrier-level",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.CarrierLevelDb = Number("--carrier-level", v, -60, 40);
          }}},
        {"--second",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.SecondOffsetHz = Number("--second", v, -3000, 3000);
          }}},
        {"--second-wpm",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.SecondWpm = Number("--second-wpm", v, 5, 60);
          }}},
        {"--second-level",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.SecondLevelDb = Number("--second-level", v, -60, 40);
          }}},
        {"--jitter",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Tone.Jitter = Number("--jitter", v, 0, 0.5);
          }}},
        {"--dash-ratio",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              const std::size_t dash = v.find('-', 1);
              const std::string low = v.substr(0, dash);
              o.Simulation.Tone.DashRatioLow = Number("--dash-ratio", low, 2, 5);
              o.Simulation.Tone.DashRatioHigh =
                  dash == std::string::npos
                      ? o.Simulation.Tone.DashRatioLow
                      : Number("--dash-ratio", v.substr(dash + 1), o.Simulation.Tone.DashRatioLow, 5);
          }}},
        {"--clicks",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Others.ClicksPerSecond = Number("--clicks", v, 0, 1000);
          }}},
        {"--minutes",
         {{"simulate"},
          [](AudioOptions& o, const std::string& v) {
              o.Simulation.Minutes = Number("--minutes", v, 0.01, 1440);
          }}},
    };
    return options;
}

bool Allowed(const std::vector<std::string>& commands, const std::string& command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The simulated sonde's own options go to the simulate command's parser.
void ParseSondeOptions(AudioOptions& options, const std::vector<std::string>& rest) {
    std::vector<std::string> arguments{"simulate"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    options.Sonde = ParseCwOptions(arguments).Simulator;
}

void Check(const AudioOptions& options) {
    if (options.Command == "wav" && options.Input.empty())
        throw UsageError("wav needs the recording's file name");
    if (options.Command == "simulate") {
        if (options.Simulation.WavPath.empty())
            throw UsageError("simulate writes audio only with --wav FILE");
        if (options.Simulation.Tone.ToneHz >= options.Simulation.Tone.SampleRate / 2.0)
            throw UsageError("--tone must lie below half the sample rate");
    }
}

// Decodes the source to the server; gives the decoder's status at the end.
MorseDecoderStatus Decode(const AudioOptions& options, SampleSource& source, const std::string& what) {
    MorseDecoderOptions decoderOptions;
    decoderOptions.ToneHz = options.ToneHz;
    MorseDecoder decoder(source.SampleRate(), decoderOptions);
    InstallSignalHandlers();
    CharacterServer server(options.SocketPath.empty() ? DefaultSocketPath() : options.SocketPath);
    std::printf("caldrine-cw listens on %s and sends the Morse decoded from %s\n", server.Path().c_str(),
                what.c_str());
    std::fflush(stdout);
    DecodingOptions decoding;
    decoding.Echo = options.Echo;
    decoding.Realtime = options.Realtime;
    decoding.StatusTo = stderr;
    decoding.Stop = [] { return StopRequested(); };
    DecodeToServer(source, decoder, server, decoding);
    if (options.Echo)
        std::printf("\n");
    std::fflush(stdout);
    return decoder.Status();
}

// Damaged audio is decoded as far as it goes; the user is told what was wrong with it, and the exit
// status says that the characters may be incomplete.
int Report(const std::string& what, std::uint64_t replaced, double missingSeconds) {
    if (replaced > 0)
        std::fprintf(stderr,
                     "caldrine-cw: warning: %llu samples of %s were not numbers or far beyond full scale; "
                     "they were decoded as silence\n",
                     static_cast<unsigned long long>(replaced), what.c_str());
    if (missingSeconds > 0.0)
        std::fprintf(stderr,
                     "caldrine-cw: warning: %s is cut short: its header announces %.1f s of audio more than "
                     "the file holds\n",
                     what.c_str(), missingSeconds);
    return replaced > 0 || missingSeconds > 0.0 ? ExitDamagedInput : 0;
}

int Relay(const AudioOptions& options) {
    FldigiClient client(options.Host, options.Port);
    InstallSignalHandlers();
    CharacterServer server(options.SocketPath.empty() ? DefaultSocketPath() : options.SocketPath);
    std::printf("caldrine-cw listens on %s and sends the characters that fldigi on %s decodes\n",
                server.Path().c_str(), client.Address().c_str());
    std::fflush(stdout);
    RelayOptions relay;
    relay.Echo = options.Echo;
    relay.Stop = [] { return StopRequested(); };
    RelayFldigi(client, server, relay);
    if (options.Echo)
        std::printf("\n");
    return 0;
}

int Simulate(const AudioOptions& options) {
    const std::size_t characters = WriteSimulatedAudio(options.Simulation, options.Sonde);
    const KeyedToneOptions& tone = options.Simulation.Tone;
    std::string snr = "no noise";
    if (tone.SnrDb) {
        char text[48];
        std::snprintf(text, sizeof(text), "SNR %g dB in 500 Hz", *tone.SnrDb);
        snr = text;
    }
    std::printf(
        "caldrine-cw wrote %zu characters of a simulated Ulvane %s to %s: %g Hz tone, %d Hz, %g WPM, %s%s\n",
        characters, options.Sonde.Config.c_str(), options.Simulation.WavPath.c_str(), tone.ToneHz,
        tone.SampleRate, tone.Wpm, snr.c_str(), ConditionsText(options.Simulation).c_str());
    return 0;
}

int Run(const AudioOptions& options) {
    if (options.Command == "simulate")
        return Simulate(options);
    if (options.Command == "fldigi")
        return Relay(options);
    if (options.Command == "wav") {
        WavSource source(options.Input);
        const MorseDecoderStatus status = Decode(options, source, options.Input);
        return Report(options.Input, status.ReplacedSamples, source.MissingSeconds());
    }
    AlsaSource source(options.Device);
    const MorseDecoderStatus status =
        Decode(options, source, "the sound card (" + source.Description() + ")");
    return Report("the sound card's audio", status.ReplacedSamples, 0.0);
}

} // namespace

AudioOptions ParseAudioOptions(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw UsageError("no command given");
    AudioOptions options;
    options.Command = arguments[0];
    options.Simulation.Tone.ToneHz = 700.0;
    if (!Allowed({"audio", "wav", "fldigi", "simulate"}, options.Command))
        throw UsageError("unknown command \"" + options.Command + "\"");
    std::vector<std::string> sondeOptions;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = ValueOptions().find(argument);
        if (value != ValueOptions().end() && Allowed(value->second.Commands, options.Command)) {
            if (i + 1 >= arguments.size())
                throw UsageError(argument + " needs a value");
            value->second.Set(options, arguments[++i]);
        } else if (argument == "--echo" && options.Command != "simulate") {
            options.Echo = true;
        } else if (argument == "--realtime" && options.Command == "wav") {
            options.Realtime = true;
        } else if (argument == "--fading" && options.Command == "simulate") {
            options.Simulation.Tone.Fading.Scattered = true;
        } else if (options.Command == "simulate") {
            sondeOptions.push_back(argument);
        } else if (options.Command == "wav" && options.Input.empty() && !argument.starts_with("--")) {
            options.Input = argument;
        } else {
            throw UsageError("unknown option \"" + argument + "\" for " + options.Command);
        }
    }
    if (options.Command == "simulate") {
        ParseSondeOptions(options, sondeOptions);
        options.Simulation.Tone.Seed = options.Sonde.Seed;
    }
    Check(options);
    return options;
}

int RunAudioCommand(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return ParseAndRun<AudioOptions>(arguments, AudioUsage, ParseAudioOptions, Run,
                                     [](const AudioOptions& options) { return options.Sonde.Config; });
}
