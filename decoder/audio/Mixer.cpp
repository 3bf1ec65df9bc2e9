// The mixer. Each input sample belongs to two outputs: to the one it completes on the triangle's
// falling slope, and to the next one on its rising slope.
#include "decoder/audio/Mixer.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double TableToleranceHz = 0.01;

} // namespace

Mixer::Mixer(double sampleRate, int decimation) : Rate(sampleRate), D(decimation) {}

void Mixer::Tune(double hz) {
    if (std::abs(hz - TableHz) < TableToleranceHz)
        return;
    TableHz = hz;
    const double w = 2.0 * std::numbers::pi * hz / Rate;
    Step = std::polar(1.0, -w);
    BlockStep = std::polar(1.0, -w * D);
    const auto d = static_cast<std::size_t>(D);
    Rising.resize(d);
    Falling.resize(d);
    for (std::size_t k = 0; k < d; ++k) {
        const std::complex<double> turn = std::polar(1.0, -w * static_cast<double>(k));
        Rising[k] = turn * static_cast<double>(k + 1);
        Falling[k] = turn * static_cast<double>(d - k - 1);
    }
}

void Mixer::Process(std::span<const float> samples, const std::function<void(std::complex<double>)>& emit) {
    const auto block = static_cast<std::size_t>(D);
    for (std::size_t i = 0; i < samples.size();) {
        if (Accumulated == 0 && samples.size() - i >= block) {
            MixBlock(samples.data() + i, emit);
            i += block;
            continue;
        }
        ProcessSample(samples[i++], emit);
    }
}

void Mixer::MixBlock(const float* samples, const std::function<void(std::complex<double>)>& emit) {
    // Four real sums against the tables (cheaper than complex products), turned by the oscillator.
    double risingRe = 0.0, risingIm = 0.0, fallingRe = 0.0, fallingIm = 0.0;
    for (std::size_t k = 0; k < Rising.size(); ++k) {
        const double x = samples[k];
        risingRe += x * Rising[k].real();
        risingIm += x * Rising[k].imag();
        fallingRe += x * Falling[k].real();
        fallingIm += x * Falling[k].imag();
    }
    This += Oscillator * std::complex<double>(fallingRe, fallingIm);
    Next += Oscillator * std::complex<double>(risingRe, risingIm);
    Oscillator *= BlockStep;
    Emit(emit);
}

void Mixer::ProcessSample(float sample, const std::function<void(std::complex<double>)>& emit) {
    const std::complex<double> mixed = static_cast<double>(sample) * Oscillator;
    This += static_cast<double>(D - Accumulated - 1) * mixed;
    Next += static_cast<double>(Accumulated + 1) * mixed;
    Oscillator *= Step;
    if (++Accumulated == D)
        Emit(emit);
}

void Mixer::Emit(const std::function<void(std::complex<double>)>& emit) {
    const std::complex<double> out = This;
    This = Next;
    Next = {};
    Accumulated = 0;
    // The oscillator's magnitude strays from 1 by rounding only: one Newton step pulls it back.
    Oscillator *= 1.5 - 0.5 * std::norm(Oscillator);
    emit(out);
}
