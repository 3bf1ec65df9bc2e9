// caldrine-cw: serves decoded Morse characters to the exchange library from a simulated sonde, a
// text, a recorded flight, a receiver's audio, a recording or fldigi.
#include "CaldrineVersion.h"
#include "codec/UlvaneEdu.h"
#include "decoder/CharacterServer.h"
#include "decoder/CwCommandLine.h"
#include "decoder/Sources.h"
#include "decoder/Transmitter.h"
#include "decoder/audio/AudioCommands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Speed(const CwOptions& options) {
    if (options.Instant)
        return "all at once";
    std::string text = "as Morse at " + std::to_string(std::lround(options.Wpm)) + " WPM";
    if (options.Speedup != 1.0) {
        char factor[32];
        std::snprintf(factor, sizeof(factor), " (%gx real time)", options.Speedup);
        text += factor;
    }
    return text;
}

// The source, owned here for as long as Run transmits from it, and the phrase that names it in the
// start message.
struct Prepared {
    std::unique_ptr<CharacterSource> Source;
    std::string What;
};

// Builds the source before the socket exists, so that a bad input fails without touching the path.
Prepared Prepare(const CwOptions& options) {
    if (options.Command == "simulate") {
        auto sonde = std::make_unique<SimulatedSonde>(options.Simulator);
        // Built before the return moves the sonde away, since the pointer is null afterwards.
        std::string what = "a simulated Ulvane " + sonde->Simulator().CanonicalConfig() + ", switched on now";
        return {std::move(sonde), what};
    }
    if (options.Command == "text") {
        // OpenText fills this in by reference, so the phrase can be put together only after that
        // call.
        std::uintmax_t size = 0;
        auto text = OpenText(options.Input, size);
        const std::string what = "the " + std::to_string(size) + " characters of " +
                                 (options.Input == "-" ? std::string("standard input") : options.Input) +
                                 " once a client connects";
        return {std::move(text), what};
    }
    // Every command other than "simulate" and "text" ends up here and has its input read as
    // recorded frames.
    auto frames = std::make_unique<RecordedSource>(ReadRecordedFrames(options.Input));
    const std::string what =
        "the " + std::to_string(frames->Count()) + " frames of " + options.Input + " once a client connects";
    return {std::move(frames), what};
}

int Run(const CwOptions& options) {
    Prepared prepared = Prepare(options);
    InstallSignalHandlers();
    CharacterServer server(options.SocketPath.empty() ? DefaultSocketPath() : options.SocketPath);
    std::printf("caldrine-cw listens on %s and sends %s, %s\n", server.Path().c_str(), prepared.What.c_str(),
                Speed(options).c_str());
    // Transmit may run for a long time, and a piped stdout is buffered: without the flush the
    // socket's path could stay unseen until the end.
    std::fflush(stdout);

    TransmitterOptions transmitter;
    transmitter.Wpm = options.Wpm;
    transmitter.Speedup = options.Speedup;
    transmitter.Instant = options.Instant;
    transmitter.Echo = options.Echo;
    // These two settings are opposites: the simulated sonde is on from the start and does not wait
    // for a listener, whereas a text or a recording waits, as its phrase "once a client connects"
    // promises.
    transmitter.RestartOnInput = options.Command == "simulate";
    transmitter.WaitForListener = options.Command != "simulate";
    Transmit(server, *prepared.Source, transmitter);
    if (options.Echo)
        std::printf("\n");
    return 0;
}

// Sdr is tested before Audio, so it decides if both are set. The function that main hands to
// ParseAndRun picks the configuration in the same order; a new kind of command has to be added to
// both.
int RunCommand(const CwCommandLine& line) {
    if (line.Sdr)
        return RunSdrCommand(line.Radio);
    return line.Audio ? RunAudioCommand(line.Sound) : Run(line.Sonde);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // The emptiness test must come first, as it guards the reads of arguments[0]. Help that was
    // asked for goes to stdout with status 0, a missing command gets the same text on stderr with
    // ExitUsage. Only the first argument is looked at, so a later "--help" reaches
    // ParseCommandLine.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(CwUsage().c_str(), arguments.empty() ? stderr : stdout);
        return arguments.empty() ? ExitUsage : 0;
    }
    if (arguments[0] == "--version") {
        std::printf("caldrine-cw %s\n", CaldrineVersion);
        return 0;
    }
    return ParseAndRun<CwCommandLine>(arguments, CwUsage().c_str(), ParseCommandLine, RunCommand,
                                      [](const CwCommandLine& line) {
                                          return line.Sdr     ? line.Radio.Configuration
                                                 : line.Audio ? line.Sound.Sonde.Config
                                                              : line.Sonde.Simulator.Config;
                                      });
}
