// The fading models.
#include "decoder/audio/Fading.h"

#include <cmath>
#include <numbers>

namespace {

// Produces one complex gain per audio sample, the product of whichever fading models the options
// switch on; with none on, the gain stays 1. The constructor draws all the randomness, so
// afterwards the sequence is fixed and the generator is no longer needed. Next advances the shared
// sample count and the oscillators, so it has to be called exactly once for each sample, in order.
constexpr double ScatterSpread = 0.4; // scattered paths against the steady one
constexpr int RayleighPaths = 16;
constexpr std::int64_t RenormaliseEvery = 4096; // the oscillators' magnitudes stray by rounding only

} // namespace

Fading::Fading(const FadingOptions& options, int sampleRate, std::mt19937_64& random)
    : Options(options), Rate(sampleRate) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // Drawn even when scattering is off, so that switching it does not shift the random values the
    // Rayleigh paths get. The rates lie between 0.03 and 0.08 Hz, held as radians per sample.
    for (std::size_t i = 0; i < ScatterRate.size(); ++i) {
        ScatterRate[i] = 2.0 * std::numbers::pi * (0.03 + 0.05 * uniform(random)) / Rate;
        ScatterPhase[i] = 2.0 * std::numbers::pi * uniform(random);
    }
    // Without a Doppler rate the oscillator vectors stay empty, which is how Next knows to skip
    // this model.
    if (options.RayleighDopplerHz > 0.0) {
        const double w = 2.0 * std::numbers::pi * options.RayleighDopplerHz / Rate;
        const double theta = 2.0 * std::numbers::pi * uniform(random) - std::numbers::pi;
        for (int n = 1; n <= RayleighPaths; ++n) {
            // Spreads the angles over a quarter circle, one path in each sixteenth of it, with
            // theta shifting them all together. The cosine and sine then give each path its own
            // rate, at most the Doppler rate.
            const double alpha =
                (2.0 * std::numbers::pi * n - std::numbers::pi + theta) / (4.0 * RayleighPaths);
            InPhase.push_back(std::polar(1.0, 2.0 * std::numbers::pi * uniform(random)));
            Quadrature.push_back(std::polar(1.0, 2.0 * std::numbers::pi * uniform(random)));
            InPhaseStep.push_back(std::polar(1.0, w * std::cos(alpha)));
            QuadratureStep.push_back(std::polar(1.0, w * std::sin(alpha)));
        }
    }
}

std::complex<double> Fading::Next() {
    const double seconds = static_cast<double>(Count) / Rate;
    std::complex<double> gain{1.0, 0.0};
    if (Options.Scattered) {
        std::complex<double> scattered;
        for (std::size_t i = 0; i < ScatterRate.size(); ++i)
            scattered += std::polar(1.0, ScatterRate[i] * static_cast<double>(Count) + ScatterPhase[i]);
        // Only the magnitude is used, so this model changes the level and leaves the phase alone.
        // The last divisor, about 1.077, offsets the power that the scattered paths add.
        gain *= std::abs(1.0 + ScatterSpread * scattered / std::sqrt(3.0)) /
                std::sqrt(1.0 + ScatterSpread * ScatterSpread);
    }
    if (!InPhase.empty()) {
        // Each quadrature sums cosines of unit amplitude: variance 1/2 per path, so the pair over
        // sqrt(paths) has a mean power of 1.
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < InPhase.size(); ++n) {
            re += InPhase[n].real();
            im += Quadrature[n].real();
            // Turning a phasor by a fixed step replaces a cosine call per path and sample; the
            // sums above take the value before the step.
            InPhase[n] *= InPhaseStep[n];
            Quadrature[n] *= QuadratureStep[n];
        }
        gain *= std::complex<double>(re, im) / std::sqrt(static_cast<double>(InPhase.size()));
        if ((Count + 1) % RenormaliseEvery == 0)
            for (std::size_t n = 0; n < InPhase.size(); ++n) {
                InPhase[n] /= std::abs(InPhase[n]);
                Quadrature[n] /= std::abs(Quadrature[n]);
            }
    }
    if (Options.SineDepthDb > 0.0) {
        // Starts at 0 dB and is deepest half a period later: a depth of 20 dB gives a gain of 0.1
        // there.
        const double db = -Options.SineDepthDb *
                          (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * Options.SineRateHz * seconds));
        gain *= std::pow(10.0, db / 20.0);
    }
    ++Count;
    return gain;
}
