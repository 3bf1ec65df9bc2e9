// Slow changes of a received signal's strength (and phase) as a swinging, spinning transmitter causes
// them: a few scattered paths against a steady one, Rayleigh fading with a Doppler spread, and a
// sinusoidal fade of a given depth. The gain multiplies the tone's complex amplitude, sample by sample.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

struct FadingOptions {
    bool Scattered = false;         // three slow scattered paths against a steady one: dips to about -11 dB
    double RayleighDopplerHz = 0.0; // > 0: Rayleigh fading with this Doppler spread, mean power 1
    double SineDepthDb = 0.0;       // > 0: the level swings between 0 dB and this far below...
    double SineRateHz = 0.3;        // ...this many times a second
    bool Active() const { return Scattered || RayleighDopplerHz > 0.0 || SineDepthDb > 0.0; }
    // The largest gain worth leaving room for in the audio's scale.
    double PeakGain() const { return RayleighDopplerHz > 0.0 ? 3.0 : 1.0; }
};

class Fading {
public:
    // Draws its random paths from `random`.
    Fading(const FadingOptions& options, int sampleRate, std::mt19937_64& random);

    // The complex gain of the next sample.
    std::complex<double> Next();

private:
    FadingOptions Options;
    double Rate;
    std::int64_t Count = 0;
    std::array<double, 3> ScatterRate{};
    std::array<double, 3> ScatterPhase{};
    // Sum of sinusoids (in-phase and quadrature oscillators at the Doppler shifts of evenly spread
    // arrival angles, random phases): each oscillator turns by its step every sample.
    std::vector<std::complex<double>> InPhase, Quadrature, InPhaseStep, QuadratureStep;
};
