// The channel's readings of a keyed carrier beside its tuning, at the weakest signal the receiver decodes.
#include "decoder/sdr/NarrowChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Rate = 128000.0;
constexpr double DotSeconds = 0.06; // 20 WPM

// Key-down and key-up runs in dots, as a sonde's letters key them.
constexpr std::array<int, 10> Keying{3, 1, 1, 1, 1, 3, 3, 1, 3, 7};

// `seconds` of the carrier `offsetHz` from the channel's centre, keyed, in noise: SNR -4 dB in 500 Hz.
std::vector<IqSample> KeyedCarrier(double offsetHz, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    const double sigma = std::sqrt(Rate / (500.0 * std::pow(10.0, -0.4)) / 2.0);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(sigma));
    std::vector<IqSample> samples(static_cast<std::size_t>(seconds * Rate));
    std::size_t run = 0;
    double runEnds = Keying[0] * DotSeconds;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(n) / Rate;
        if (t >= runEnds) {
            run = (run + 1) % Keying.size();
            runEnds += Keying[run] * DotSeconds;
        }
        const double level = run % 2 == 0 ? 1.0 : 0.0;
        const std::complex<double> carrier = std::polar(level, 2.0 * std::numbers::pi * offsetHz * t);
        samples[n] = IqSample(static_cast<float>(carrier.real()), static_cast<float>(carrier.imag())) +
                     IqSample(noise(random), noise(random));
    }
    return samples;
}

class NarrowChannelReadings : public testing::TestWithParam<double> {};

// The readings are fine enough for a line through some tens of them to tune within a fraction of a hertz,
// wherever within the reach of the channel's tuning the carrier lies.
TEST_P(NarrowChannelReadings, ReadAWeakKeyedCarrierToAFewHertz) {
    const double offset = GetParam();
    NarrowChannel channel(Rate, 1500.0);
    channel.SetCarrier(0.0);
    const std::vector<IqSample> samples = KeyedCarrier(offset, 40.0, 3);
    std::vector<float> audio;
    std::vector<NarrowChannel::Reading> readings;
    for (std::size_t at = 0; at < samples.size(); at += 2560) {
        channel.Push(std::span(samples).subspan(at, std::min<std::size_t>(2560, samples.size() - at)), audio);
        for (const NarrowChannel::Reading& reading : channel.TakeReadings())
            readings.push_back(reading);
    }
    ASSERT_GT(readings.size(), 80u); // of 160 quarter seconds
    std::size_t close = 0;
    double weight = 0.0, error = 0.0;
    for (const NarrowChannel::Reading& reading : readings) {
        EXPECT_GT(reading.Weight, 0.0);
        if (std::abs(reading.Hz - offset) < 3.0) {
            ++close;
            weight += reading.Weight;
            error += reading.Weight * (reading.Hz - offset);
        }
    }
    EXPECT_GT(static_cast<double>(close), 0.85 * static_cast<double>(readings.size()))
        << close << " of " << readings.size() << " within 3 Hz";
    EXPECT_NEAR(error / weight, 0.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Offsets, NarrowChannelReadings, testing::Values(0.0, 9.0, -21.0, 38.0));

} // namespace
