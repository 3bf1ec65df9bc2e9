// The options of caldrine-cw's own commands (simulate, text, replay) and the program's error reports.
#pragma once

#include "codec/UlvaneEdu.h"
#include "decoder/SondeSimulator.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CwOptions {
    std::string Command;    // simulate, text, replay
    std::string Input;      // the text file ("-": standard input) or the flight data file
    std::string SocketPath; // empty: the default path
    bool Echo = false;
    bool Instant = false;
    double Wpm = 20.0;
    double Speedup = 1.0;
    SimulatorOptions Simulator;
};

inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitDamagedInput = 3; // decoded as far as the damaged input allowed

// Parses the arguments and runs the command with the program's error reports: a command line that
// cannot be run prints why and the usage, a bad configuration string the codec's message (both exit 2),
// and every other failure its message (exit 1).
template <typename Options, typename Parse, typename Run, typename ConfigOf>
int ParseAndRun(const std::vector<std::string>& arguments, const char* usage, Parse parse, Run run,
                ConfigOf configOf) {
    Options options;
    try {
        options = parse(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "caldrine-cw: %s\n%s", error.what(), usage);
        return ExitUsage;
    }
    try {
        return run(options);
    } catch (const EUlvaneConfigStringError& error) {
        std::fprintf(stderr, "caldrine-cw: bad configuration string \"%s\": %s\n", configOf(options).c_str(),
                     error.what());
        return ExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "caldrine-cw: %s\n", error.what());
        return ExitFailure;
    }
}
