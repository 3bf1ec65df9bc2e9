// The mixer stage against analytic inputs: a tone at the oscillator's frequency is a steady phasor of
// known size and phase, a tone beside it turns at the difference frequency, and the fast block path
// gives exactly what the sample-by-sample path gives, whatever the chunks and retuning.
#include "decoder/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Rate = 8000.0;
constexpr int Decimation = 16;

std::vector<float> Tone(double hz, double amplitude, double phase, std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t n = 0; n < count; ++n)
        samples[n] = static_cast<float>(
            amplitude * std::cos(2.0 * std::numbers::pi * hz / Rate * static_cast<double>(n) + phase));
    return samples;
}

std::vector<std::complex<double>> Mix(Mixer& mixer, const std::vector<float>& samples) {
    std::vector<std::complex<double>> out;
    mixer.Process(samples, [&](std::complex<double> z) { out.push_back(z); });
    return out;
}

TEST(MixerTest, AToneOnFrequencyIsASteadyPhasor) {
    Mixer mixer(Rate, Decimation);
    mixer.Tune(700.0);
    const std::vector<std::complex<double>> out = Mix(mixer, Tone(700.0, 0.5, 0.3, 8000));
    ASSERT_EQ(out.size(), 500u);
    const double expected = 0.5 * Decimation * Decimation / 2.0;
    for (std::size_t k = 1; k < out.size(); ++k) { // the first output has only its rising half
        EXPECT_NEAR(std::abs(out[k]), expected, 0.01 * expected) << k;
        EXPECT_NEAR(std::arg(out[k]), 0.3, 0.01) << k;
    }
}

TEST(MixerTest, AToneBesideTurnsAtTheDifference) {
    Mixer mixer(Rate, Decimation);
    mixer.Tune(700.0);
    const std::vector<std::complex<double>> out = Mix(mixer, Tone(720.0, 0.5, 0.0, 8000));
    const double turn = 2.0 * std::numbers::pi * 20.0 * Decimation / Rate;
    for (std::size_t k = 2; k < out.size(); ++k)
        EXPECT_NEAR(std::arg(out[k] * std::conj(out[k - 1])), turn, 0.01) << k;
}

TEST(MixerTest, BlocksGiveWhatSamplesGive) {
    std::mt19937_64 random(5);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    std::vector<float> samples(20000);
    for (float& sample : samples)
        sample = gauss(random);
    // Retuned now and then from inside the output callback, as the decoder's frequency loop does.
    auto run = [&](bool blocks) {
        Mixer mixer(Rate, Decimation);
        mixer.Tune(1000.0);
        std::vector<std::complex<double>> out;
        auto emit = [&](std::complex<double> z) {
            out.push_back(z);
            if (out.size() % 7 == 0)
                mixer.Tune(1000.0 + 0.5 * static_cast<double>(out.size() % 5));
        };
        std::uniform_int_distribution<std::size_t> chunk(1, 100);
        for (std::size_t i = 0; i < samples.size();) {
            const std::size_t n = std::min(chunk(random), samples.size() - i);
            if (blocks)
                mixer.Process(std::span(samples).subspan(i, n), emit);
            else
                for (std::size_t j = i; j < i + n; ++j)
                    mixer.ProcessSample(samples[j], emit);
            i += n;
        }
        return out;
    };
    const std::vector<std::complex<double>> byBlocks = run(true);
    const std::vector<std::complex<double>> bySamples = run(false);
    ASSERT_EQ(byBlocks.size(), bySamples.size());
    ASSERT_EQ(byBlocks.size(), samples.size() / Decimation);
    for (std::size_t k = 0; k < byBlocks.size(); ++k)
        ASSERT_LT(std::abs(byBlocks[k] - bySamples[k]), 1e-9 * Decimation * Decimation) << k;
}

} // namespace
