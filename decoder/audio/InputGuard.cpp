// The input guard. The offset is taken as a slow average of block means and subtracted as a constant
// per block: no recursion from sample to sample, so that the loops vectorise at high sample rates.
#include "decoder/audio/InputGuard.h"

#include <cmath>

namespace {

constexpr double OffsetSeconds = 0.5; // the offset estimate's time constant

} // namespace

InputGuard::InputGuard(double sampleRate) : Rate(sampleRate) {}

void InputGuard::Process(std::span<float> samples) {
    if (samples.empty())
        return;
    std::uint64_t replaced = 0;
    double sum = 0.0;
    for (float& sample : samples) {
        // Not numbers fail every comparison: they are replaced with the absurd ones.
        const bool usable = std::abs(sample) <= Absurd;
        replaced += usable ? 0 : 1;
        sample = usable ? sample : 0.0f;
        sum += sample;
    }
    ReplacedCount += replaced;
    const double mean = sum / static_cast<double>(samples.size());
    // The first block sets the offset at once: no step from zero to a constant offset.
    const double weight =
        Started ? 1.0 - std::exp(-static_cast<double>(samples.size()) / (OffsetSeconds * Rate)) : 1.0;
    Offset += weight * (mean - Offset);
    Started = true;
    const auto offset = static_cast<float>(Offset);
    for (float& sample : samples)
        sample -= offset;
}
