// The sound card, through ALSA (PipeWire and PulseAudio systems reach it through their ALSA plugins).
#pragma once

#include "decoder/audio/SampleSource.h"

#include <memory>
#include <string>

class AlsaSource : public SampleSource {
public:
    // Opens the capture device ("default" unless named). Raises std::runtime_error with ALSA's reason.
    explicit AlsaSource(const std::string& device);
    ~AlsaSource() override;

    double SampleRate() const override;
    // Waits for the next samples; recovers from an overrun by itself.
    std::size_t Read(std::span<float> out) override;
    const std::string& Description() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
