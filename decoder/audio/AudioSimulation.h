// `caldrine-cw simulate --wav FILE`: the simulated sonde's transmission as a receiver's audio, in a file.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/audio/Interference.h"
#include "decoder/audio/KeyedTone.h"
#include "decoder/audio/Overload.h"

#include <cstddef>
#include <string>

struct AudioSimulationOptions {
    std::string WavPath;
    std::string SentPath; // when set, the characters keyed into the audio are written there too
    KeyedToneOptions Tone;
    InterferenceOptions Others;
    OverloadOptions Overdrive; // the receiver's, after the interference and before a squelch
    double Minutes = 10.0;
    double LeadSeconds = 1.0; // key-up audio before the sonde's first transmission
    // A squelch closing (or an antenna turning away): everything falls silent for this long...
    double DropoutSeconds = 0.0;
    double DropoutEverySeconds = 0.0; // ...this often; 0: never
};

// Writes 16-bit mono WAV; the last transmission is cut at a character so that the audio ends within the
// time. Returns the number of characters keyed. Raises std::runtime_error (and the simulator's errors).
std::size_t WriteSimulatedAudio(const AudioSimulationOptions& options, const SimulatorOptions& sonde);

// The conditions beyond tone, speed and noise, as ", fading, ..." for the program's report; empty for none.
std::string ConditionsText(const AudioSimulationOptions& options);
