// The audio commands' command line and their runs.
#include "decoder/audio/AudioCommands.h"

#include "decoder/CharacterServer.h"
#include "decoder/CwOptions.h"
#include "decoder/PracticeAudio.h"
#include "decoder/Transmitter.h"
#include "decoder/audio/AlsaSource.h"
#include "decoder/audio/DecodingLoop.h"
#include "decoder/audio/FldigiBridge.h"
#include "decoder/audio/FrameGrammar.h"
#include "decoder/audio/StatusService.h"
#include "decoder/audio/WavSource.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Decodes the source to the server; gives the decoder's status at the end.
MorseDecoderStatus Decode(const AudioOptions& options, SampleSource& source, const std::string& what) {
    // The decoder is built for the source's own sample rate, so the source must be open before
    // this function is called.
    MorseDecoderOptions decoderOptions;
    decoderOptions.ToneHz = options.ToneHz;
    decoderOptions.Configuration = options.Configuration;
    decoderOptions.Frames = options.Frames;
    MorseDecoder decoder(source.SampleRate(), decoderOptions);
    // Installed before the server starts, so that from then on a SIGINT or SIGTERM sets the flag
    // that the Stop callback reads, and the loop can end in an orderly way.
    InstallSignalHandlers();
    CharacterServer server(options.SocketPath.empty() ? DefaultSocketPath() : options.SocketPath);
    std::printf("caldrine-cw listens on %s and sends the Morse decoded from %s\n", server.Path().c_str(),
                what.c_str());
    // Flushed at once: on a pipe the line would otherwise sit in the buffer while the decoding
    // runs, and a program waiting for the socket path would not see it.
    std::fflush(stdout);
    DecodingOptions decoding;
    decoding.Echo = options.Echo;
    decoding.Realtime = options.Realtime;
    decoding.StatusTo = stderr;
    decoding.Stop = [] { return StopRequested(); };
    // May be null, in which case no observer is set and the decoding runs without status lines.
    // The path is taken from the server, so it also fits when the default was used.
    const std::unique_ptr<StatusEmitter> status = ServeStatus(server.Path(), source.SampleRate());
    if (status)
        decoding.Observe = [&status](std::span<const float> block, MorseDecoder& morse) {
            ObserveForStatus(*status, block, morse);
        };
    DecodeToServer(source, decoder, server, decoding);
    if (options.Echo)
        std::printf("\n");
    std::fflush(stdout);
    // Read after the loop has ended, so the counts cover the whole run.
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

// Passes on characters that fldigi has already decoded, so there is no audio to report on and the
// result is 0.
int Relay(const AudioOptions& options) {
    // Built before the server, so that if this throws, no socket has been opened yet.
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

// Writes a file and opens no socket. The signal handlers are not installed here, so Ctrl-C ends
// the program at once.
int Simulate(const AudioOptions& options) {
    const std::size_t characters = WriteSimulatedAudio(options.Simulation, options.Sonde);
    const KeyedToneOptions& tone = options.Simulation.Tone;
    std::string snr = "no noise";
    // Tests whether a ratio was given, not its value: 0 dB is reported as such, and only a missing
    // one reads "no noise".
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

// Picks the run by the command's name. The source lives in its branch and is lent to Decode, which
// returns before it is destroyed.
int Run(const AudioOptions& options) {
    if (!options.Configuration.empty())
        FrameGrammarOf(options.Configuration); // a bad string is refused before any audio is opened
    if (options.Command == "simulate")
        return Simulate(options);
    if (options.Command == "fldigi")
        return Relay(options);
    if (options.Command == "wav") {
        WavSource source(options.Input);
        // Decoded first, since the report needs the final count of replaced samples.
        const MorseDecoderStatus status = Decode(options, source, options.Input);
        return Report(options.Input, status.ReplacedSamples, source.MissingSeconds());
    }
    if (options.Command == "practice") {
        PracticeSource source(
            {options.Sonde, options.Simulation.Tone, options.Speedup, options.SinceSeconds});
        const std::string what = "a simulated Ulvane " + options.Sonde.Config + " heard at " +
                                 std::to_string(static_cast<int>(options.Simulation.Tone.ToneHz)) + " Hz";
        // The status is dropped because the audio is generated here and cannot be a damaged
        // recording.
        Decode(options, source, what);
        return 0;
    }
    // Reached by any command not matched above, so a new command needs its test before this line.
    AlsaSource source(options.Device);
    const MorseDecoderStatus status =
        Decode(options, source, "the sound card (" + source.Description() + ")");
    // A live source has no announced length, hence 0 missing seconds.
    return Report("the sound card's audio", status.ReplacedSamples, 0.0);
}

} // namespace

int RunAudioCommand(const AudioOptions& options) {
    return Run(options);
}
