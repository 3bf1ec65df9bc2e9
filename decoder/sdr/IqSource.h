// Where a radio's complex baseband comes from: a recording, a dongle over the network or a SoapySDR device.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using IqSample = std::complex<float>;

class IqSource {
public:
    virtual ~IqSource() = default;
    virtual double SampleRate() const = 0;
    // Fills the start of `out` with samples (full scale 1.0), waiting for them on a live source. Returns
    // how many; 0 means the end of a recording, or on a live source an interruption by a signal.
    virtual std::size_t Read(std::span<IqSample> out) = 0;
    // How far through a recording (0 to 1); negative for a live source.
    virtual double Progress() const { return -1.0; }
    // The radio frequency at the centre of the samples in hertz, 0 when unknown.
    virtual double CenterHz() const { return 0.0; }
    // What was wrong with the input once it has been read (a recording cut short), empty when nothing.
    virtual std::string Damage() const { return {}; }
    // How many times a live radio lost samples because they were not read in time.
    virtual std::uint64_t Overflows() const { return 0; }
};
