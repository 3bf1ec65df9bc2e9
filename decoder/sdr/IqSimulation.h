// `caldrine-cw simulate --iq FILE`: the simulated sonde as a dongle records it - the keyed carrier somewhere
// in the band, drifting and fading, with the dongle's DC spike, frequency error, IQ imbalance and 8-bit
// samples, beside steady carriers and noise - so that every reception condition can be reproduced.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/audio/KeyedTone.h"
#include "decoder/sdr/IqFiles.h"

#include <optional>
#include <string>
#include <vector>

struct SteadyCarrier {
    double OffsetHz = 0.0; // from the centre of the band
    double LevelDb = 10.0; // over the sonde's key-down level
};

struct IqSimulationOptions {
    std::string Path; // .sigmf-data/.sigmf-meta: SigMF; .wav: 2-channel WAV; else raw samples
    std::string SentPath;
    IqFormat Format = IqFormat::U8;
    double SampleRate = 2048000.0;
    double CenterHz = 403e6;   // the dongle's tuning, recorded in SigMF
    double OffsetHz = 20000.0; // the sonde's carrier from the centre at the start
    double DriftHzPerMinute = 0.0;
    double Ppm = 0.0;                // the dongle's frequency error: the band appears shifted by this share
    std::optional<double> DcLevelDb; // the DC spike over the sonde's key-down level
    std::vector<SteadyCarrier> Carriers;
    double ImbalanceDb = 0.0;      // Q's gain over I's
    double ImbalanceDegrees = 0.0; // Q's phase away from 90 degrees
    double Minutes = 10.0;
    double LeadSeconds = 1.0;
    KeyedToneOptions Tone; // speed, keying, fading, SNR in 500 Hz and seed; its tone and rate are unused
};

// Writes the recording; returns the number of characters keyed. Raises std::runtime_error.
std::size_t WriteSimulatedIq(const IqSimulationOptions& options, const SimulatorOptions& sonde);

// The conditions beyond speed and noise, as ", drift ..., DC spike ..." for the program's report.
std::string IqConditionsText(const IqSimulationOptions& options);
