// The input guard.
#include "decoder/audio/InputGuard.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double DcCornerHz = 5.0;

} // namespace

InputGuard::InputGuard(double sampleRate) : Pole(1.0 - 2.0 * std::numbers::pi * DcCornerHz / sampleRate) {}

void InputGuard::Process(std::span<float> samples) {
    for (float& sample : samples) {
        if (!std::isfinite(sample) || std::abs(sample) > Absurd) {
            sample = 0.0f;
            ++ReplacedCount;
        }
        if (!Started) {
            // The blocker starts settled on the first sample's level: no step from zero to an offset.
            LastIn = sample;
            Started = true;
        }
        const double out = sample - LastIn + Pole * LastOut;
        LastIn = sample;
        LastOut = out;
        sample = static_cast<float>(out);
    }
}
