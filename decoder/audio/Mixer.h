// The mixer stage: a numerically controlled oscillator at minus the tone's frequency and a triangular
// decimation filter, two output periods long, that keeps strong signals elsewhere in the band from
// folding onto the tone.
//
// Units: input samples at full scale 1.0, at the input rate. Output: complex baseband samples at the
// input rate / decimation, each the triangle-weighted sum of 2 * decimation mixed inputs (weights
// 1, 2, ..., D, D-1, ..., 1, 0 adding up to D^2): a steady tone of amplitude a at the oscillator's
// frequency gives outputs of magnitude a * D^2 / 2.
#pragma once

#include <complex>
#include <functional>
#include <span>
#include <vector>

class Mixer {
public:
    Mixer(double sampleRate, int decimation);

    // Moves the oscillator; a move smaller than a hundredth of a hertz is ignored (the block tables
    // would be rebuilt for nothing).
    void Tune(double hz);
    double FrequencyHz() const { return TableHz; }
    int Decimation() const { return D; }

    // Mixes the samples; `emit` receives every completed output, and may retune the mixer.
    void Process(std::span<const float> samples, const std::function<void(std::complex<double>)>& emit);
    // The same, one sample at a time (the reference for the block path).
    void ProcessSample(float sample, const std::function<void(std::complex<double>)>& emit);

private:
    void MixBlock(const float* samples, const std::function<void(std::complex<double>)>& emit);
    void Emit(const std::function<void(std::complex<double>)>& emit);

    double Rate;
    int D;
    double TableHz = -1.0;
    std::complex<double> Oscillator{1.0, 0.0};
    std::complex<double> Step{1.0, 0.0};      // the oscillator's turn per input sample...
    std::complex<double> BlockStep{1.0, 0.0}; // ...and per output
    std::complex<double> This{}, Next{};      // the output completed by this block, and the next one
    int Accumulated = 0;
    // A whole block at once: the oscillator's turns over the block times the filter's two slopes.
    std::vector<std::complex<double>> Rising, Falling;
};
