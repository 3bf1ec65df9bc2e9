// A recording read with libsndfile: PCM of 8 to 32 bits or float, any number of channels mixed to mono.
#pragma once

#include "decoder/audio/SampleSource.h"

#include <memory>
#include <string>
#include <vector>

class WavSource : public SampleSource {
public:
    // Raises std::runtime_error with a message naming the file when it cannot be read as audio.
    explicit WavSource(const std::string& path);
    ~WavSource() override;

    double SampleRate() const override;
    std::size_t Read(std::span<float> out) override;
    double Progress() const override;
    int Channels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
