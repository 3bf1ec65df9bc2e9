// Interleaved multichannel audio to the one channel the decoder hears. Channels that carry the same
// receiver audio are averaged; channels that disagree (one silent, one noisier, or the same audio in
// anti-phase, which an average would cancel) give way to the loudest channel alone.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

class ChannelChoice {
public:
    explicit ChannelChoice(std::size_t channels);

    // Writes out.size() mono samples (full scale 1.0) from as many interleaved frames; the input is
    // scaled by `scale` first (1/32768 for 16-bit integers).
    template <typename Sample>
    void Mix(std::span<const Sample> interleaved, std::span<float> out, float scale = 1.0f);

    // The channel used alone, or -1 while the average is used.
    int Chosen() const { return Alone; }

private:
    void Judge(std::size_t frames);

    std::size_t Channels;
    std::vector<double> Power; // slow averages of each channel's power...
    double MixPower = 0.0;     // ...and of the average's
    int Alone = -1;
    std::vector<float> Block; // the block's samples, channel by channel
};
