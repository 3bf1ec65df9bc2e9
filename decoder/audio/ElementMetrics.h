// The soft evidence for one element: the log-likelihood ratio of key-down over key-up for a window of
// baseband samples, with the tone's phase taken from the key-down time around it.
//
// Units: ticks and lengths in baseband samples; amplitudes those of one baseband sample; the result in
// nats.
#pragma once

#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/MorseModel.h"
#include "decoder/audio/SignalLevels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

// The tone's phase near an element as a unit phasor, and how sure it is as the concentration of a von
// Mises distribution (zero: unknown).
struct PhaseEstimate {
    std::complex<double> Phasor{1.0, 0.0};
    double Concentration = 0.0;
};

class ElementMetrics {
public:
    ElementMetrics(double rate, const BasebandRing& ring, const SignalLevels& levels);

    // The phase is taken from this many samples either side of an element.
    std::int64_t PhaseTicks() const { return PhaseTicks_; }

    // The tone's phase near the element [from, from + length), from the samples around it (the
    // element's own left out, so that its noise cannot agree with itself): a keyed oscillator runs on
    // between elements, so the key-down time nearby shows the phase.
    PhaseEstimate PhaseNear(std::int64_t from, int length, double noise) const;

    // Log-likelihood ratio of key-down over key-up for the element [from, from + length) at the
    // key-down level `amplitude2`, with the tone's phase known as well as the samples around it tell:
    // from the Rician ratio (phase unknown) to the coherent one (phase known). The element's own
    // amplitude counts within `range` times either side of the level (a fading signal's).
    double Metric(std::int64_t from, int length, double amplitude2, double range = 1.0) const;

private:
    static constexpr double PhaseWander =
        0.03; // variance, in rad^2, of the tone's phase across PhaseTicks...
    static constexpr double FadingWander = 0.1; // ...and further in a fade (scattered paths turn the phase)
    static constexpr double NearRange = 1.5;    // a fading element's amplitude near its level...
    static constexpr double NearShare = 0.8;    // ...as likely as this

    std::int64_t PhaseTicks_;
    const BasebandRing& Ring;
    const SignalLevels& Levels;
};

// Inline: the search scores two elements at every sample.
inline PhaseEstimate ElementMetrics::PhaseNear(std::int64_t from, int length, double noise) const {
    const std::int64_t count = Ring.Count();
    const std::int64_t centre = from + length / 2;
    const std::int64_t low = std::max({centre - PhaseTicks_, count - RingSize + 1, std::int64_t{0}});
    const std::int64_t high = std::min(centre + PhaseTicks_, count);
    const std::complex<double> reference = Ring.Integral(low, high) - Ring.Integral(from, from + length);
    const double spread = static_cast<double>(high - low - length) * noise;
    const double power = std::norm(reference);
    if (spread <= 0.0 || power <= spread)
        return {};
    const double magnitude = std::sqrt(power);
    // The phase may also have moved since (fading turns it): never surer than that allows.
    const double concentration = 2.0 * magnitude * std::sqrt(power - spread) / spread;
    return {reference / magnitude,
            1.0 / (1.0 / concentration + PhaseWander + FadingWander * Levels.FadingShare())};
}

inline double ElementMetrics::Metric(std::int64_t from, int length, double amplitude2, double range) const {
    const double noise = Levels.NoiseAt(Ring, from);
    const std::complex<double> z = Ring.Integral(from, from + length);
    const PhaseEstimate nearby = PhaseNear(from, length, noise);
    const std::complex<double> phase = nearby.Phasor;
    const double concentration = nearby.Concentration;
    const double expected = std::sqrt(amplitude2);
    const double prior = concentration > 0.0 ? LogI0(concentration) : 0.0;
    const double measured = std::abs(z) / length;
    auto ratioAt = [&](double amplitude) {
        const double evidence = std::sqrt(std::norm(2.0 * amplitude * z / noise + concentration * phase));
        return LogI0(evidence) - prior - length * amplitude * amplitude / noise;
    };
    const double wide = ratioAt(std::clamp(measured, expected / range, expected * range));
    if (range <= NearRange)
        return wide;
    // Most elements of a fading signal lie near its local level, a few (in a null, at a fade's edge)
    // anywhere in the range: the likelihood mixes both. The wide range alone would let silence pass for
    // a weak element at the price of a nat or two.
    const double near =
        ratioAt(std::clamp(measured, expected / NearRange, expected * NearRange)) + std::log(NearShare);
    const double far = wide + std::log(1.0 - NearShare);
    return std::max(near, far) + std::log1p(std::exp(-std::abs(near - far)));
}
