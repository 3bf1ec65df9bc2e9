// The command line of caldrine-cw.
#pragma once

#include "decoder/SondeSimulator.h"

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

// Reads the arguments after the program name. Raises UsageError.
CwOptions ParseCwOptions(const std::vector<std::string>& arguments);

extern const char* const CwUsage;
