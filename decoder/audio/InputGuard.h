// The decoder's first stage. Samples that are not numbers, or lie absurdly far beyond full scale (a
// damaged float recording), are replaced by silence and counted; a constant offset (DC) is removed.
// Units: samples at full scale 1.0, in and out.
#pragma once

#include <cstdint>
#include <span>

class InputGuard {
public:
    explicit InputGuard(double sampleRate);

    // Cleans the samples in place.
    void Process(std::span<float> samples);
    std::uint64_t Replaced() const { return ReplacedCount; }

    // Beyond this, a sample cannot be audio however loud the receiver: 40 dB over full scale.
    static constexpr float Absurd = 100.0f;

private:
    double Rate;
    double Offset = 0.0; // the input's constant offset, as measured so far
    bool Started = false;
    std::uint64_t ReplacedCount = 0;
};
