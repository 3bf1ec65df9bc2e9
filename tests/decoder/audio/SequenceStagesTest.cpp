// The sequence decoder's stages on baseband whose answer is known: the element metric against the
// Rician and coherent likelihood ratios, the phase turn against a tone off the mixer's frequency, and
// the first pass's speed, dash ratio and timing spread from keyed text.
#include "decoder/MorseCode.h"
#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/ElementMetrics.h"
#include "decoder/audio/ElementTiming.h"
#include "decoder/audio/FirstPass.h"
#include "decoder/audio/MorseModel.h"
#include "decoder/audio/PhaseTurn.h"
#include "decoder/audio/SignalLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr double Rate = 500.0; // baseband samples a second

void PushAll(BasebandRing& ring, const std::vector<std::complex<double>>& samples, double noise) {
    for (const std::complex<double>& sample : samples) {
        ring.Describe(noise, true);
        ring.Push(sample);
    }
}

TEST(ElementMetricTest, GivesTheRicianRatioAloneAndNearTheCoherentOneAmongKeyDownTime) {
    constexpr double amplitude = 0.5;
    constexpr double noise = 0.2;
    constexpr int length = 30;
    const std::complex<double> tone = std::polar(amplitude, 0.7);
    const double energyOverNoise = length * amplitude * amplitude / noise;

    // A lone element in silence: nothing nearby shows the phase.
    BasebandRing lone;
    SignalLevels levels(Rate);
    levels.UseSpectralAmplitude(amplitude);
    std::vector<std::complex<double>> samples(1000);
    std::fill(samples.begin() + 500, samples.begin() + 500 + length, tone);
    PushAll(lone, samples, noise);
    const ElementMetrics loneMetrics(Rate, lone, levels);
    EXPECT_NEAR(loneMetrics.Metric(500, length, amplitude * amplitude),
                LogI0(2.0 * energyOverNoise) - energyOverNoise, 1e-9);
    EXPECT_LT(loneMetrics.Metric(200, length, amplitude * amplitude), -energyOverNoise + 1e-9); // key-up

    // The same element in a steady tone: the phase around it is known, and the ratio approaches the
    // coherent one, the element's energy over the noise.
    BasebandRing steady;
    PushAll(steady, std::vector<std::complex<double>>(1000, tone), noise);
    const ElementMetrics steadyMetrics(Rate, steady, levels);
    const double coherent = steadyMetrics.Metric(500, length, amplitude * amplitude);
    EXPECT_GT(coherent, loneMetrics.Metric(500, length, amplitude * amplitude));
    EXPECT_NEAR(coherent, energyOverNoise, 0.1 * energyOverNoise);
    const PhaseEstimate phase = steadyMetrics.PhaseNear(500, length, noise);
    EXPECT_NEAR(std::arg(phase.Phasor), 0.7, 1e-9);
    EXPECT_GT(phase.Concentration, 10.0);
}

// A fading signal's elements are judged within a range about its level, but silence must not pass for
// an element far below it: that costs at least what the few elements out there are worth.
TEST(ElementMetricTest, AFadingRangeKeepsSilenceCostlyAndAnElementAtItsLevelNearlyAsGood) {
    constexpr double amplitude = 0.33; // an element 12 dB over the noise, as in a fade's trough
    constexpr double noise = 0.2;
    constexpr int length = 30;
    BasebandRing ring;
    SignalLevels levels(Rate);
    levels.UseSpectralAmplitude(amplitude);
    std::vector<std::complex<double>> samples(1000);
    std::fill(samples.begin() + 500, samples.begin() + 500 + length, std::polar(amplitude, 0.7));
    PushAll(ring, samples, noise);
    const ElementMetrics metrics(Rate, ring, levels);
    const double a2 = amplitude * amplitude;
    const double energyOverNoise = length * a2 / noise;
    EXPECT_LT(metrics.Metric(200, length, a2, 4.0), std::log(0.2));
    EXPECT_NEAR(metrics.Metric(500, length, a2, 4.0), LogI0(2.0 * energyOverNoise) - energyOverNoise, 0.25);
    // A weak element (a null) still counts as key-down, though less than it would at its own level.
    const double weak = metrics.Metric(500, length, a2 * 9.0, 4.0);
    EXPECT_GT(weak, 0.0);
    EXPECT_LT(weak, metrics.Metric(500, length, a2));
}

// A dash laid over dot, gap, dot must lose clearly to the two dots, and a real dash must beat two dots
// laid over it: key-up inside an element costs what its key-down time would have earned. This holds
// on a steady signal, for a fading one whose amplitude may float, and for keying off by a fifth.
TEST(ElementMetricTest, ADashOverTwoDotsLosesToThemAndARealDashBeatsThem) {
    constexpr int dot = 30;
    constexpr double noise = 0.2;
    const double amplitude = std::sqrt(0.63 * noise); // a dot 19 nats over the noise
    const double energyOverNoise = dot * amplitude * amplitude / noise;
    struct Case {
        const char* name;
        double level; // the key-down level the metric assumes, over the true one
        double range;
        int dotLength, gapLength, dashLength; // as keyed
    };
    for (const Case& c :
         {Case{"steady", 1.0, 1.0, 30, 30, 90}, Case{"fading", 0.5, 4.0, 30, 30, 90},
          Case{"level too low", 0.7, 1.0, 30, 30, 90}, Case{"long dots, short gaps", 1.0, 1.0, 36, 24, 72},
          Case{"short dots, long gaps", 1.0, 1.0, 24, 36, 108},
          Case{"uneven in a fade", 0.5, 4.0, 36, 24, 72}}) {
        const std::complex<double> tone = std::polar(amplitude, 0.7);
        std::vector<std::complex<double>> samples(2400);
        auto key = [&](int from, int length) {
            std::fill(samples.begin() + from, samples.begin() + from + length, tone);
        };
        // Dots before and after show the tone's phase; two dots at 1000, a dash at 1300.
        for (int t = 100; t < 800; t += 2 * dot)
            key(t, dot);
        for (int t = 1600; t < 2300; t += 2 * dot)
            key(t, dot);
        key(1000, c.dotLength);
        key(1000 + c.dotLength + c.gapLength, c.dotLength);
        key(1300, c.dashLength);
        BasebandRing ring;
        PushAll(ring, samples, noise);
        SignalLevels levels(Rate);
        levels.UseSpectralAmplitude(amplitude * std::sqrt(c.level));
        const ElementMetrics metrics(Rate, ring, levels);
        auto metric = [&](std::int64_t from, int length) {
            return metrics.Metric(from, length, levels.Amplitude2(), c.range);
        };
        const double dots = metric(1000, dot) + metric(1000 + c.dotLength + c.gapLength, dot);
        EXPECT_LT(metric(1000, 3 * dot), dots - energyOverNoise / 3.0) << c.name;
        const double dotsOverDash = metric(1300, dot) + metric(1300 + 2 * dot, dot);
        EXPECT_GT(metric(1300, 3 * dot), dotsOverDash + energyOverNoise / 3.0) << c.name;
    }
}

TEST(SignalLevelsTest, JudgesAFadingSignalByItsLocalLevelAndASteadyOneByItsAverage) {
    constexpr double dot = 10.0;
    SignalLevels fading(Rate);
    SignalLevels steady(Rate);
    for (SignalLevels* levels : {&fading, &steady})
        levels->UseSpectralAmplitude(1.0);
    // Key-down runs a second apart, their levels 12 dB apart in turn (a deep fade) or all alike.
    for (int run = 0; run < 24; ++run) {
        fading.AddRun(run * 500, run % 2 == 0 ? 4.0 : 0.25, 3.0 * dot, 5, 1e-4);
        steady.AddRun(run * 500, 1.0, 3.0 * dot, 5, 1e-4);
    }
    EXPECT_GT(fading.FadingShare(), 0.9);
    EXPECT_GT(fading.LevelNear(22 * 500 + 20, dot), 3.0);
    EXPECT_LT(fading.LevelNear(23 * 500 - 20, dot), 0.5);
    EXPECT_EQ(fading.LevelNear(23 * 500 - 250, dot), 1.0); // no run near: the long average
    EXPECT_GT(fading.AmplitudeRange(), 3.0);
    EXPECT_EQ(steady.FadingShare(), 0.0);
    EXPECT_EQ(steady.LevelNear(22 * 500, dot), 1.0);
    EXPECT_EQ(steady.AmplitudeRange(), 1.0);
}

// The turn between windows half a second apart tells errors within +-1 Hz, the tone search's reach.
TEST(PhaseTurnTest, MeasuresAToneOffTheMixersFrequency) {
    for (const double offset : {-0.9, 0.3, 0.8}) {
        BasebandRing ring;
        PhaseTurn turn(Rate, 250);
        EXPECT_EQ(turn.ErrorHz(), 0.0);
        for (int i = 0; i < 5000; ++i) {
            ring.Describe(0.01, true);
            ring.Push(std::polar(1.0, 2.0 * std::numbers::pi * offset * i / Rate));
            turn.Measure(ring);
        }
        EXPECT_NEAR(turn.ErrorHz(), offset, 0.01) << offset;
    }
}

// Keys text at `wpm` with dashes `dashRatio` dots long, every element and gap stretched by up to
// `jitter`, as clean baseband.
std::vector<std::complex<double>> Keyed(double wpm, double dashRatio, double jitter) {
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> stretch(1.0 - jitter, 1.0 + jitter);
    const double dot = DotSeconds(wpm) * Rate;
    std::vector<std::complex<double>> samples(static_cast<std::size_t>(Rate), 0.0); // a second of silence
    auto key = [&](double units, bool down) {
        const auto length = static_cast<std::size_t>(std::lround(units * dot * stretch(random)));
        samples.insert(samples.end(), length, down ? std::complex<double>(1.0, 0.0) : 0.0);
    };
    for (int repeat = 0; repeat < 6; ++repeat) {
        for (const char character : std::string_view("/15A39A24C2A41FF5/ 4BR:TPUVNNNF")) {
            if (character == ' ') {
                key(4.0, false);
                continue;
            }
            for (const char element : MorseCodeOf(character)) {
                key(element == '-' ? dashRatio : 1.0, true);
                key(1.0, false);
            }
            key(2.0, false);
        }
    }
    return samples;
}

struct KeyingCase {
    const char* Name;
    double Wpm;
    double DashRatio;
    double Jitter;
};

class FirstPassTest : public testing::TestWithParam<KeyingCase> {};

TEST_P(FirstPassTest, MeasuresSpeedDashRatioAndTimingSpread) {
    const KeyingCase& c = GetParam();
    BasebandRing ring;
    SignalLevels levels(Rate);
    ElementTiming timing(Rate, 20.0);
    const ElementMetrics metrics(Rate, ring, levels);
    FirstPass first(ring, metrics, levels, timing);
    levels.UseSpectralAmplitude(1.0);
    std::int64_t next = 0;
    for (const std::complex<double>& sample : Keyed(c.Wpm, c.DashRatio, c.Jitter)) {
        ring.Describe(0.001, true);
        ring.Push(sample);
        while (next + timing.DashTicks <= ring.Count())
            first.Step(next++);
    }
    EXPECT_TRUE(first.Acquired());
    EXPECT_NEAR(timing.Dot, DotSeconds(c.Wpm) * Rate, 0.04 * DotSeconds(c.Wpm) * Rate);
    EXPECT_NEAR(timing.DashRatio, c.DashRatio, 0.15);
    if (c.Jitter == 0.0) {
        EXPECT_LT(timing.DotReach, 0.05);
        EXPECT_LT(timing.DashReach, 0.05);
    } else {
        // A dot and the gap after it stretch by up to 0.4 dots in all, a dash and its gap by 0.8.
        EXPECT_GT(timing.DotReach, 0.25);
        EXPECT_GT(timing.DashReach, 1.5 * timing.DotReach);
    }
    EXPECT_GT(levels.RunsMeasured(), FirstPass::CalibrationRuns);
}

INSTANTIATE_TEST_SUITE_P(Keying, FirstPassTest,
                         testing::Values(KeyingCase{"steady20", 20.0, 3.0, 0.0},
                                         KeyingCase{"longDashes12", 12.0, 3.5, 0.0},
                                         KeyingCase{"shortDashes30", 30.0, 2.5, 0.0},
                                         KeyingCase{"jittered20", 20.0, 3.0, 0.2}),
                         [](const testing::TestParamInfo<KeyingCase>& keying) { return keying.param.Name; });

} // namespace
