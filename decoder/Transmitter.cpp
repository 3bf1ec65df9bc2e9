// The keying loop: each character is released when Morse at the chosen speed would have finished it.
#include "decoder/Transmitter.h"

#include "decoder/MorseCode.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

using SteadyClock = std::chrono::steady_clock;

volatile std::sig_atomic_t Stop = 0;
volatile std::sig_atomic_t RestartSignal = 0;

// Long enough for a freshly started receiver to finish discarding what it found waiting.
constexpr std::chrono::seconds ListenerSettleTime{1};
// How long clients get to take the last characters before the program ends.
constexpr std::chrono::seconds DrainTime{5};
// The longest wait between looks at signals and standard input.
constexpr int SliceMs = 50;

void OnStop(int) {
    Stop = 1;
}
void OnRestart(int) {
    RestartSignal = 1;
}

void Handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

// Reads what standard input holds without waiting; true when a whole line arrived.
bool LineOnInput(bool& inputOpen) {
    if (!inputOpen)
        return false;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0)
        return false;
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (count <= 0) {
        inputOpen = false;
        return false;
    }
    return std::find(buffer, buffer + count, '\n') != buffer + count;
}

int MillisecondsUntil(SteadyClock::time_point due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, SliceMs));
}

// Serves clients until the time comes or a stop is requested.
void WaitUntil(CharacterServer& server, SteadyClock::time_point due) {
    while (!Stop && SteadyClock::now() < due)
        server.Service(MillisecondsUntil(due));
}

void WaitForListener(CharacterServer& server) {
    while (!Stop && server.ClientCount() == 0)
        server.Service(SliceMs);
    WaitUntil(server, SteadyClock::now() + ListenerSettleTime);
}

class Keyer {
public:
    Keyer(CharacterServer& server, CharacterSource& source, const TransmitterOptions& options)
        : Server(server), Source(source), Options(options), InputOpen(options.RestartOnInput) {}

    void Run() {
        Begin();
        while (!Stop) {
            if (RestartSignal != 0 || LineOnInput(InputOpen)) {
                RestartSignal = 0;
                Source.Restart();
                Begin();
            }
            if (Position == Transmission.size() && !NextTransmission())
                break;
            if (Options.Instant) {
                // A large source goes out as fast as clients take it, not all into memory at once.
                while (!Stop && Server.Backlogged())
                    Server.Service(SliceMs);
                Release(Transmission);
                Position = Transmission.size();
                continue;
            }
            KeyDueCharacters();
        }
        Release(Batch);
    }

private:
    void Begin() {
        Start = SteadyClock::now();
        SimulatedSeconds = 0.0;
        Transmission.clear();
        Position = 0;
    }

    bool NextTransmission() {
        Transmission = Source.Next(SimulatedSeconds);
        Position = 0;
        return !Transmission.empty();
    }

    // Collects every character whose keying has ended by now, sends them together, and waits a
    // little when the next one is still being keyed.
    void KeyDueCharacters() {
        const double dot = DotSeconds(Options.Wpm);
        while (Position < Transmission.size()) {
            const char c = Transmission[Position];
            const double end = SimulatedSeconds + MorseUnitsOf(c) * dot;
            const auto due = Start + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::chrono::duration<double>(end / Options.Speedup));
            if (due > SteadyClock::now()) {
                Release(Batch);
                Batch.clear();
                Server.Service(MillisecondsUntil(due));
                return;
            }
            Batch += c;
            SimulatedSeconds = end;
            ++Position;
        }
    }

    void Release(const std::string& characters) {
        if (characters.empty())
            return;
        Server.Send(characters);
        if (Options.Echo) {
            std::fwrite(characters.data(), 1, characters.size(), stdout);
            std::fflush(stdout);
        }
    }

    CharacterServer& Server;
    CharacterSource& Source;
    const TransmitterOptions& Options;
    bool InputOpen;
    SteadyClock::time_point Start;
    double SimulatedSeconds = 0.0;
    std::string Transmission;
    std::size_t Position = 0;
    std::string Batch;
};

} // namespace

void InstallSignalHandlers() {
    Handle(SIGINT, OnStop);
    Handle(SIGTERM, OnStop);
    Handle(SIGUSR1, OnRestart);
    Handle(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return Stop != 0;
}

void Transmit(CharacterServer& server, CharacterSource& source, const TransmitterOptions& options) {
    if (options.WaitForListener)
        WaitForListener(server);
    if (Stop)
        return;
    Keyer(server, source, options).Run();
    const auto deadline = SteadyClock::now() + DrainTime;
    while (!Stop && !server.Flushed() && SteadyClock::now() < deadline)
        server.Service(SliceMs);
}
