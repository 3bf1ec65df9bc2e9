// The decoder program's audio commands: `audio`, `wav`, `fldigi` and `simulate --wav`.
#pragma once

#include "decoder/audio/AudioSimulation.h"

#include <string>
#include <vector>

struct AudioOptions {
    std::string Command;            // audio, wav, fldigi, practice or simulate
    std::string Input;              // wav: the recording
    std::string Device = "default"; // audio: the ALSA capture device
    std::string Host = "127.0.0.1"; // fldigi
    int Port = 7362;                // fldigi
    std::string SocketPath;         // empty: the default path
    bool Echo = false;
    bool Realtime = false;             // wav: pace the recording in real time
    double ToneHz = 0.0;               // decoding: 0 finds the tone
    std::string Configuration;         // decoding: the sonde's, or empty to read it from its broadcasts
    bool Frames = true;                // decoding: read the data frames whole once their form is known
    AudioSimulationOptions Simulation; // simulate --wav
    SimulatorOptions Sonde;            // simulate --wav, practice: the sonde's own options
    double Speedup = 1.0;              // practice: the flight runs this many times faster
    double SinceSeconds = 0.0;         // practice: the sonde was switched on this long ago
};

// Runs the command (its command line is read by decoder/CwCommandLine.h). Returns the exit status.
int RunAudioCommand(const AudioOptions& options);
