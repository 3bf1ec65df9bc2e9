// A recording read with libsndfile: PCM of 8 to 32 bits or float, at 8 to 192 kHz; of several channels
// the average while they agree, else the loudest one.
#pragma once

#include "decoder/audio/SampleSource.h"

#include <memory>
#include <string>
#include <vector>

class WavSource : public SampleSource {
public:
    // Raises std::runtime_error with a message naming the file and what is wrong with it when it
    // cannot be read as audio.
    explicit WavSource(const std::string& path);
    ~WavSource() override;

    double SampleRate() const override;
    std::size_t Read(std::span<float> out) override;
    double Progress() const override;
    int Channels() const;
    // The audio that a WAV file's header announces beyond the end of the file (a recording cut short),
    // in seconds; zero for a whole file.
    double MissingSeconds() const;
    // The channel used alone (0 the first), or -1 while the channels are averaged.
    int ChosenChannel() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
