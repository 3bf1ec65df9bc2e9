// Releasing characters to the socket at the pace of Morse code, with restarts and clean stops.
#pragma once

#include "decoder/CharacterServer.h"

#include <string>

// Where the characters come from: one transmission at a time.
class CharacterSource {
public:
    virtual ~CharacterSource() = default;
    // The next transmission, keyed from the given number of seconds after the start; empty: no more.
    virtual std::string Next(double secondsSinceStart) = 0;
    // Starts over from the beginning.
    virtual void Restart() = 0;
};

struct TransmitterOptions {
    double Wpm = 20.0;
    double Speedup = 1.0;
    bool Instant = false;
    bool Echo = false;
    bool RestartOnInput = false;  // a line on standard input restarts the source
    bool WaitForListener = false; // start only once a client is connected
};

// Sends the source's characters until it runs dry or a stop is requested; SIGUSR1 (and, when asked,
// a line on standard input) restarts the source. Returns when done, every client served.
void Transmit(CharacterServer& server, CharacterSource& source, const TransmitterOptions& options);

// Installs the handlers: SIGINT and SIGTERM request a stop, SIGUSR1 a restart, SIGPIPE is ignored.
void InstallSignalHandlers();
bool StopRequested();
