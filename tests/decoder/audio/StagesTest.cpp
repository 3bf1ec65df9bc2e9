// The decoder's small stages against inputs whose answer is known: the speed estimator, the keyer's
// timing, the fading meter, the evidence gate, the input guard and the channel choice.
#include "decoder/audio/ChannelChoice.h"
#include "decoder/audio/DecoderStages.h"
#include "decoder/audio/InputGuard.h"
#include "decoder/audio/MorseModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Runs = std::deque<std::pair<bool, double>>;

// The runs of "PARIS" keyed with the given dot, dash ratio and relative timing jitter.
Runs Keyed(double dot, double dashRatio, double jitter, std::uint64_t seed = 1) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> stretch(1.0 - jitter, 1.0 + jitter);
    Runs runs;
    for (const char* code : {".--.", ".-", ".-.", "..", "..."}) {
        for (const char* element = code; *element != '\0'; ++element) {
            runs.emplace_back(true, (*element == '-' ? dashRatio : 1.0) * dot * stretch(random));
            runs.emplace_back(false, (element[1] == '\0' ? 3.0 : 1.0) * dot * stretch(random));
        }
    }
    return runs;
}

TEST(SpeedEstimatorTest, FindsTheDotOfExactAndNoisyRuns) {
    EXPECT_NEAR(EstimateDot(Keyed(30.0, 3.0, 0.0), 10.0, 100.0), 30.0, 0.3);
    EXPECT_NEAR(EstimateDot(Keyed(17.0, 3.0, 0.0), 10.0, 100.0), 17.0, 0.2);
    Runs noisy = Keyed(30.0, 3.0, 0.1);
    noisy.emplace_back(true, 4.0); // fragments that noise cuts out of the runs
    noisy.emplace_back(false, 3.0);
    noisy.emplace_back(false, 210.0); // a word gap
    EXPECT_NEAR(EstimateDot(noisy, 10.0, 100.0), 30.0, 1.5);
}

TEST(KeyerTimingTest, MeasuresTheDashRatioWhateverTheBlurOfTheEdges) {
    for (const double ratio : {2.5, 3.0, 3.5}) {
        Runs runs = Keyed(30.0, ratio, 0.0);
        for (auto& [mark, length] : runs)
            length += mark ? 6.0 : -6.0; // a late key-up decision lengthens every key-down run alike
        const KeyerTiming timing = MeasureKeyer(runs, 30.0);
        ASSERT_TRUE(timing.Measured);
        EXPECT_NEAR(timing.DashRatio, ratio, 0.05) << ratio;
        EXPECT_LT(timing.DotSpread + timing.DashSpread + timing.GapSpread, 0.01) << ratio;
    }
    // Each element and gap stretched by up to 20%: a dash's length spreads three times as far as a dot's.
    const KeyerTiming uneven = MeasureKeyer(Keyed(30.0, 3.0, 0.2), 30.0);
    EXPECT_GT(uneven.DotSpread, 0.04);
    EXPECT_GT(uneven.GapSpread, 0.04);
    EXPECT_GT(uneven.DashSpread, 1.5 * uneven.DotSpread);
    EXPECT_FALSE(MeasureKeyer(Runs{{true, 30.0}, {false, 30.0}, {true, 90.0}}, 30.0).Measured);
}

TEST(FadingMeterTest, TellsFadingFromNoise) {
    std::mt19937_64 random(2);
    std::normal_distribution<double> gauss(0.0, 1.0);
    FadingMeter steady;
    FadingMeter fading;
    for (int i = 0; i < 48; ++i) {
        // A steady level of 100 measured with a standard deviation of 20, as the noise variance says.
        steady.Add(100.0 + 20.0 * gauss(random), 400.0);
        // A level swinging over 15 dB, measured almost without noise.
        fading.Add(100.0 * std::pow(10.0, -1.5 * (0.5 + 0.5 * std::sin(0.7 * i))), 1.0);
    }
    EXPECT_LT(steady.Share(), 0.4);
    EXPECT_GT(fading.Share(), 0.9);
    fading.Forget();
    EXPECT_EQ(fading.Share(), 0.0);
}

TEST(EvidenceGateTest, AdmitsAStrongSignalAndHoldsBackWeakOnes) {
    EvidenceGate gate;
    EXPECT_TRUE(gate.Admit(20.0));
    EXPECT_TRUE(gate.Admit(15.0));
    EXPECT_FALSE(gate.Admit(1.0)) << "a character far weaker than the signal: noise in a fade";
    EXPECT_TRUE(gate.Admit(15.0));
    EvidenceGate weak;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(weak.Admit(3.0)) << i;
    gate.Forget();
    EXPECT_FALSE(gate.Admit(3.0)) << "a new signal starts afresh";
}

TEST(InputGuardTest, ReplacesWhatIsNoAudioAndRemovesAnOffset) {
    InputGuard guard(8000.0);
    std::vector<float> samples(16000);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = 0.7f + 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 700.0 *
                                                               static_cast<double>(n) / 8000.0));
    samples[100] = std::numeric_limits<float>::quiet_NaN();
    samples[200] = std::numeric_limits<float>::infinity();
    samples[300] = -3e38f;
    guard.Process(samples);
    EXPECT_EQ(guard.Replaced(), 3u);
    double mean = 0.0, power = 0.0;
    for (std::size_t n = 8000; n < samples.size(); ++n) {
        ASSERT_TRUE(std::isfinite(samples[n]));
        mean += samples[n];
        power += samples[n] * samples[n];
    }
    EXPECT_NEAR(mean / 8000.0, 0.0, 1e-3);
    EXPECT_NEAR(power / 8000.0, 0.02, 0.001) << "the tone passes whole";
}

TEST(ChannelChoiceTest, AveragesAgreeingChannelsElseTakesTheLoudest) {
    auto mix = [](float left, float right) {
        ChannelChoice choice(2);
        std::vector<float> interleaved;
        for (int n = 0; n < 4000; ++n) {
            const auto tone = static_cast<float>(std::sin(0.55 * n));
            interleaved.push_back(left * tone);
            interleaved.push_back(right * tone);
        }
        std::vector<float> out(4000);
        for (std::size_t at = 0; at < out.size(); at += 500)
            choice.Mix(std::span<const float>(interleaved).subspan(2 * at, 1000),
                       std::span(out).subspan(at, 500));
        double power = 0.0;
        for (std::size_t n = 2000; n < out.size(); ++n)
            power += out[n] * out[n];
        return std::pair{power / 2000.0, choice.Chosen()};
    };
    EXPECT_NEAR(mix(0.5f, 0.5f).first, 0.125, 0.01);
    EXPECT_EQ(mix(0.5f, 0.5f).second, -1);
    EXPECT_NEAR(mix(0.5f, -0.5f).first, 0.125, 0.01) << "anti-phase would cancel in an average";
    EXPECT_NEAR(mix(0.0f, 0.5f).first, 0.125, 0.01) << "a silent channel would halve it";
    EXPECT_EQ(mix(0.0f, 0.5f).second, 1);
}

} // namespace
