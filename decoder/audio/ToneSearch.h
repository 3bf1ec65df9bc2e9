// Finds the Morse tone in the averaged audio spectrum, follows its drift and tells a signal from noise.
#pragma once

#include <memory>
#include <span>

struct ToneEstimate {
    double FrequencyHz = 0.0;   // the tone, or the strongest peak while no signal is present
    double NoiseVariance = 0.0; // of the input samples, from the noise floor near the tone
    double ToneAmplitude = 0.0; // rough key-down amplitude of the tone, from its spectral line
    double PeakToNoise = 0.0;   // the tone's averaged spectral line over the noise floor, as a power ratio
    bool SignalPresent = false; // the squelch: a steady tone stands out of the noise
};

class ToneSearch {
public:
    // fixedToneHz > 0 restricts the search to a narrow range around that tone; 0 searches 300-2000 Hz.
    ToneSearch(double sampleRate, double fixedToneHz);
    ~ToneSearch();
    ToneSearch(const ToneSearch&) = delete;
    ToneSearch& operator=(const ToneSearch&) = delete;

    void Push(std::span<const float> samples);
    const ToneEstimate& Estimate() const;
    // Looks near this tone from now on (0: the whole range again), as if given at the start.
    void Follow(double toneHz);

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
