// The receiver overload. The limiter follows the envelope of the samples (peak detector, 1 ms attack,
// 50 ms release: an AGC's "fast" setting, which recovers within a dot's gap at 20 WPM) and divides by
// it, with its gain capped as a receiver's is.
#include "decoder/audio/Overload.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double AttackSeconds = 0.001;
constexpr double ReleaseSeconds = 0.05;
constexpr double LimitedLevel = 0.9;          // the limiter's envelope, below full scale
constexpr double MaximumLimiterGain = 1000.0; // 60 dB

} // namespace

Overload::Overload(const OverloadOptions& options, double sampleRate)
    : Options(options), ClipGain(std::pow(10.0, options.ClipGainDb.value_or(0.0) / 20.0)),
      Attack(1.0 - std::exp(-1.0 / (AttackSeconds * sampleRate))),
      Release(std::exp(-1.0 / (ReleaseSeconds * sampleRate))) {}

float Overload::Limited(float sample) {
    const double magnitude = std::abs(static_cast<double>(sample));
    Envelope = magnitude > Envelope ? Envelope + Attack * (magnitude - Envelope) : Envelope * Release;
    const double gain = LimitedLevel / std::max(Envelope, LimitedLevel / MaximumLimiterGain);
    return static_cast<float>(sample * gain);
}

void Overload::Apply(std::span<float> audio) {
    for (float& sample : audio) {
        double value = sample * ClipGain;
        if (Options.Limit)
            value = Limited(static_cast<float>(value));
        if (Options.HardLimit)
            value = value > 0.0 ? LimitedLevel : value < 0.0 ? -LimitedLevel : 0.0;
        sample = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }
}
