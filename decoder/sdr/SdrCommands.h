// The decoder program's radio commands: `sdr` (a SoapySDR device or an rtl_tcp server), `iq FILE` and
// `simulate --iq FILE`.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/sdr/IqFiles.h"
#include "decoder/sdr/IqSimulation.h"

#include <optional>
#include <string>

struct SdrOptions {
    std::string Command;          // sdr, iq or simulate
    std::string Input;            // iq: the recording
    std::string Device;           // sdr: SoapySDR device arguments, such as driver=rtlsdr
    std::string RtlTcp;           // sdr: HOST:PORT of an rtl_tcp server instead of a SoapySDR device
    bool List = false;            // sdr: print the SoapySDR devices found instead
    double FrequencyHz = 0.0;     // sdr: the tuning; iq: the recording's, when it does not say
    std::optional<double> GainDb; // sdr: none for automatic gain
    double Ppm = 0.0;
    double Rate = 0.0; // sdr: 0 for 2.048 MS/s; iq: a raw recording's rate
    double SpanHz = 50000.0;
    std::optional<IqFormat> Format; // iq: a raw recording's samples
    std::string SocketPath;
    bool Echo = false;
    bool Realtime = false;
    std::string Configuration;
    bool Frames = true;
    IqSimulationOptions Simulation; // simulate --iq
    SimulatorOptions Sonde;         // simulate --iq: the sonde's own options
};

inline constexpr double DongleRate = 2048000.0;

// Runs the command; returns the exit status. Raises std::runtime_error (and UsageError).
int RunSdrCommand(const SdrOptions& options);
