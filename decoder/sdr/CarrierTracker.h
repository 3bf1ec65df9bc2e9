// Finding the sonde in the span and keeping it. A spectrum every 16 ms; over a two-second window each
// frequency's level is ranked: a keyed carrier is loud at its top (key down) and at the noise floor at its
// bottom (key up), a steady carrier - the DC spike, a spur, another transmitter - is loud at both, and
// noise is loud at neither. Once found, the carrier's peak is followed in its neighbourhood as it drifts,
// and when it has been gone long enough the whole span is searched again.
#pragma once

#include "decoder/sdr/Fft.h"

#include <cstdint>
#include <vector>

struct CarrierTrackerOptions {
    double SpanHz = 50000.0;      // searched each side of the centre
    double WindowSeconds = 2.0;   // the spectra ranked for a decision
    double EvaluateSeconds = 0.5; // how often a decision is made while searching
    double FollowSeconds = 0.25;  // spectra summed for each step of the follower
    double LostSeconds = 30.0;    // no carrier for this long: search again
};

class CarrierTracker {
public:
    CarrierTracker(double sampleRate, const CarrierTrackerOptions& options = {});

    void Push(std::span<const IqSample> in);
    bool Locked() const { return IsLocked; }
    // The carrier's frequency from the centre of the samples (the last one while it is lost).
    double CarrierHz() const { return Carrier; }
    // Samples taken so far; and how many spectra a decision looks back over, in samples.
    std::uint64_t Samples() const { return Taken; }
    std::uint64_t WindowSamples() const { return static_cast<std::uint64_t>(Window) * FrameSize; }
    double BinHz() const { return Rate / static_cast<double>(FrameSize); }
    // A full-scale carrier's power in its bin of Spectrum().
    double FullScalePower() const {
        const double peak = static_cast<double>(FrameSize) / 2.0; // the Hann window's sum over two
        return peak * peak;
    }
    // The span's latest spectrum (power per bin from -span to +span) and its noise floor.
    const std::vector<float>& Spectrum() const { return Power; }
    float NoiseFloor() const { return Floor; }

private:
    void Frame();
    void Evaluate();
    void Follow();
    std::size_t BinOf(double hz) const;

    double Rate;
    CarrierTrackerOptions Options;
    std::size_t FrameSize;
    std::size_t Half; // bins each side of the centre
    std::size_t Window;
    std::size_t EvaluateEvery;
    std::size_t FollowEvery;
    std::size_t LostAfter;
    ComplexFft Fft;
    std::vector<float> Hann;
    std::size_t Filled = 0;
    std::uint64_t Taken = 0;
    std::uint64_t Frames = 0;
    std::vector<float> Power;
    float Floor = 0.0f;
    std::vector<float> Scratch;
    // Searching: the last three frames' neighbourhood peaks, and the window of their smoothed values.
    std::vector<std::vector<float>> Recent;
    std::vector<float> Ranked; // Window rows of the span's bins
    std::ptrdiff_t Candidate = -1;
    // Following.
    bool IsLocked = false;
    double Carrier = 0.0;
    std::vector<double> Summed;
    double SummedFloor = 0.0;
    std::size_t SummedFrames = 0;
    std::uint64_t LastSeen = 0;
};
