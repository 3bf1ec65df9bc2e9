// The channel choice.
#include "decoder/audio/ChannelChoice.h"

#include "decoder/audio/InputGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PowerWeight = 0.05; // of each block in the slow power averages: a few seconds
// The average keeps at least this share of the loudest channel's power when the channels agree
// (a quarter for two uncorrelated channels of equal noise, one for identical ones).
constexpr double AgreementShare = 0.4;
constexpr double Hysteresis = 1.5; // the loudest channel must lead by this factor to take over

// Damaged samples are the input guard's to count and replace; here they only must not spoil the averages.
double Usable(double sample) {
    return std::isfinite(sample) && std::abs(sample) <= InputGuard::Absurd ? sample : 0.0;
}

} // namespace

ChannelChoice::ChannelChoice(std::size_t channels)
    : Channels(std::max<std::size_t>(1, channels)), Power(Channels) {}

template <typename Sample>
void ChannelChoice::Mix(std::span<const Sample> interleaved, std::span<float> out, float scale) {
    const std::size_t frames = out.size();
    if (Channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(interleaved[i]) * scale;
        return;
    }
    Block.resize(frames * Channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < Channels; ++c)
            Block[c * frames + i] = static_cast<float>(interleaved[i * Channels + c]) * scale;
    Judge(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        if (Alone >= 0) {
            out[i] = Block[static_cast<std::size_t>(Alone) * frames + i];
            continue;
        }
        float sum = 0.0f;
        for (std::size_t c = 0; c < Channels; ++c)
            sum += Block[c * frames + i];
        out[i] = sum / static_cast<float>(Channels);
    }
}

void ChannelChoice::Judge(std::size_t frames) {
    if (frames == 0)
        return;
    double mix = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < Channels; ++c)
            sum += Usable(Block[c * frames + i]);
        sum /= static_cast<double>(Channels);
        mix += sum * sum;
    }
    const bool first =
        MixPower == 0.0 && std::all_of(Power.begin(), Power.end(), [](double p) { return p == 0.0; });
    const double weight = first ? 1.0 : PowerWeight;
    MixPower += weight * (mix / static_cast<double>(frames) - MixPower);
    for (std::size_t c = 0; c < Channels; ++c) {
        double power = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double sample = Usable(Block[c * frames + i]);
            power += sample * sample;
        }
        Power[c] += weight * (power / static_cast<double>(frames) - Power[c]);
    }
    const auto loudest = static_cast<int>(std::max_element(Power.begin(), Power.end()) - Power.begin());
    const double top = Power[static_cast<std::size_t>(loudest)];
    if (Alone < 0) {
        if (MixPower < AgreementShare * top)
            Alone = loudest;
    } else if (MixPower > Hysteresis * AgreementShare * top) {
        Alone = -1;
    } else if (top > Hysteresis * Power[static_cast<std::size_t>(Alone)]) {
        Alone = loudest;
    }
}

template void ChannelChoice::Mix<float>(std::span<const float>, std::span<float>, float);
template void ChannelChoice::Mix<std::int16_t>(std::span<const std::int16_t>, std::span<float>, float);
