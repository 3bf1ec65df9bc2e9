// Where the decoder's audio comes from: a thin layer over the sound card and recordings that tests feed.
#pragma once

#include <cstddef>
#include <span>

class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual double SampleRate() const = 0;
    // Fills the start of `out` with mono samples (full scale 1.0), waiting for them on a live source.
    // Returns how many; 0 means the end of a recording, or on a live source an interruption by a signal.
    virtual std::size_t Read(std::span<float> out) = 0;
    // How far through a recording (0 to 1); negative for a live source.
    virtual double Progress() const { return -1.0; }
};
