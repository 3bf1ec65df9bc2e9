// The simulated reception conditions measured against their definitions, and the decoder on short audio
// in each of them: fading, a strong carrier nearby, a second Morse signal, uneven keying, clicks and an
// overdriven receiver.
#include "AudioTestSupport.h"
#include "decoder/audio/AudioSimulation.h"
#include "decoder/audio/Fading.h"
#include "decoder/audio/Interference.h"
#include "decoder/audio/Overload.h"
#include "decoder/audio/WavSource.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string Frames = "/4BR:_T_P_UVNNNF/ /1A23FF1900C81F40/ /1A33FE1910C81F3F/ /2912,-7.5,+80,1/ ";

// Rayleigh fading has exponentially distributed power with a mean of 1, so both the mean and the
// share of time below a level are known in closed form.
TEST(FadingTest, RayleighHasUnitMeanPowerAndItsDeepFades) {
    FadingOptions options;
    options.RayleighDopplerHz = 5.0; // fast, so that a short run sees many fades
    std::mt19937_64 random(3);
    // At 1000 gains a second the loop covers 2000 seconds, about 10000 periods of the 5 Hz
    // Doppler. Neighbouring gains are strongly correlated, so far fewer than two million of them
    // are independent, hence the wide tolerances.
    Fading fading(options, 1000, random);
    double power = 0.0;
    int deep = 0;
    const int count = 2000000;
    for (int i = 0; i < count; ++i) {
        const double p = std::norm(fading.Next());
        power += p;
        deep += p < 0.04 ? 1 : 0; // 14 dB below the mean: 1 - exp(-0.04) = 3.9 % of the time
    }
    EXPECT_NEAR(power / count, 1.0, 0.1);
    EXPECT_NEAR(static_cast<double>(deep) / count, 0.039, 0.012);
}

TEST(FadingTest, ASineFadeSwingsBetweenFullLevelAndItsDepth) {
    FadingOptions options;
    options.SineDepthDb = 15.0;
    options.SineRateHz = 0.5;
    std::mt19937_64 random(1);
    Fading fading(options, 100, random);
    double low = 1e9, high = 0.0;
    // 400 gains at 100 a second make 4 seconds, two whole periods at 0.5 Hz, so both extremes are
    // met whatever phase the fade starts in.
    for (int i = 0; i < 400; ++i) {
        const double gain = std::abs(fading.Next());
        low = std::min(low, gain);
        high = std::max(high, gain);
    }
    EXPECT_NEAR(20.0 * std::log10(high), 0.0, 0.01);
    // The gain is an amplitude, hence the factor 20: a depth of 15 dB is a lowest gain of about
    // 0.178.
    EXPECT_NEAR(20.0 * std::log10(low), -15.0, 0.05);
}

// The power of the audio's component at `hz`, over samples [first, last).
double PowerAt(const std::vector<float>& audio, double rate, double hz, std::size_t first, std::size_t last) {
    // The squared magnitude drops the tone's phase. The sum is not divided by its length, so
    // compare results only over spans of equal length, and keep `last` within the audio.
    std::complex<double> sum;
    for (std::size_t n = first; n < last; ++n)
        sum += static_cast<double>(audio[n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
    return std::norm(sum);
}

TEST(SimulatedAudioTest, TheToneStepsOnceWhereAsked) {
    KeyedToneOptions options;
    options.ToneStepHz = 50.0;
    options.ToneStepSeconds = 2.0;
    KeyedTone tone(options);
    std::vector<float> audio;
    tone.Key("TTTTTTTTTTTTTTTTTTTTTTTTTTTT", audio); // about 4 seconds of dashes
    // The second window below reads up to sample 32000, so shorter audio must stop the test here.
    ASSERT_GT(audio.size(), 32000u);
    // The step at 2 seconds is sample 16000. In each 2-second window 50 Hz makes 100 whole turns,
    // so a steady tone at one frequency adds next to nothing at the other; a factor of 100 is 20
    // dB.
    EXPECT_GT(PowerAt(audio, 8000, 700, 0, 16000), 100 * PowerAt(audio, 8000, 750, 0, 16000));
    EXPECT_GT(PowerAt(audio, 8000, 750, 16000, 32000), 100 * PowerAt(audio, 8000, 700, 16000, 32000));
}

TEST(SimulatedAudioTest, DropoutsSilenceEverythingForTheirLength) {
    TemporaryFolder folder;
    AudioSimulationOptions options;
    options.WavPath = folder.File("dropouts.wav");
    options.Tone.SnrDb = 10.0;
    options.Minutes = 0.5;
    options.DropoutSeconds = 0.5;
    options.DropoutEverySeconds = 10.0;
    WriteSimulatedAudio(options, SimulatorOptions{});
    WavSource wav(options.WavPath);
    // 21 seconds reach past the end of the second dropout at 20.0.
    std::vector<float> audio(21 * 8000); // the audio ends at a character, before the half minute
    ASSERT_EQ(wav.Read(audio), audio.size());
    // Exact zeros are demanded, so noise left on in a dropout would fail. A false result needs
    // just one nonzero sample in the span.
    auto silent = [&](double from, double to) {
        return std::all_of(audio.begin() + static_cast<long>(from * 8000),
                           audio.begin() + static_cast<long>(to * 8000),
                           [](float sample) { return sample == 0.0f; });
    };
    EXPECT_TRUE(silent(9.5, 10.0));
    EXPECT_TRUE(silent(19.5, 20.0));
    EXPECT_FALSE(silent(9.4, 9.5));   // the noise goes on right up to a dropout...
    EXPECT_FALSE(silent(10.0, 10.1)); // ...and right after it
}

// A receiver turned up too far: clipping stops at full scale and leaves the quiet samples alone, the limiter
// lifts the noise between elements to the keyed tone's level, the hard limiter leaves every sample at
// one magnitude.
TEST(SimulatedAudioTest, OverloadClipsLimitsAndHardLimits) {
    KeyedToneOptions toneOptions;
    toneOptions.SnrDb = 40.0;
    KeyedTone tone(toneOptions);
    std::vector<float> keyed;
    tone.Pause(1.0, keyed);
    tone.Key("TTTT", keyed); // 0.18 s dashes with 0.18 s gaps
    auto overdriven = [&](const OverloadOptions& options) {
        std::vector<float> audio = keyed;
        Overload(options, 8000.0).Apply(audio);
        return audio;
    };
    auto rms = [](const std::vector<float>& audio, double from, double to) {
        double sum = 0.0;
        for (auto n = static_cast<std::size_t>(from * 8000); n < static_cast<std::size_t>(to * 8000); ++n)
            sum += static_cast<double>(audio[n]) * audio[n];
        return std::sqrt(sum / ((to - from) * 8000));
    };
    const double down = 1.03, up = 1.23; // inside the first dash and the gap after it

    OverloadOptions clip;
    clip.ClipGainDb = 20.0;
    const std::vector<float> clipped = overdriven(clip);
    EXPECT_EQ(*std::max_element(clipped.begin(), clipped.end()), 1.0f);
    EXPECT_EQ(*std::min_element(clipped.begin(), clipped.end()), -1.0f);
    EXPECT_NEAR(rms(clipped, up, up + 0.1), 10.0 * rms(keyed, up, up + 0.1), 0.01); // quiet: only the gain

    OverloadOptions limit;
    limit.Limit = true;
    const std::vector<float> limited = overdriven(limit);
    // Past the release, the noise in the gap stands far nearer the tone than it did.
    auto gapOverTone = [&](const std::vector<float>& audio) {
        return rms(audio, up + 0.05, up + 0.1) / rms(audio, down, down + 0.1);
    };
    EXPECT_GT(gapOverTone(limited), 10.0 * gapOverTone(keyed));
    EXPECT_GT(rms(limited, down, down + 0.1), 0.55); // the tone near full scale

    OverloadOptions hard;
    hard.HardLimit = true;
    const std::vector<float> signs = overdriven(hard);
    EXPECT_TRUE(std::all_of(signs.begin(), signs.end(), [&](float sample) {
        return std::abs(sample) == std::abs(signs[8000]) || sample == 0.0f;
    }));
}

// Keys the text with a second of pause on either side, then adds the other signals over the whole
// length, pauses included.
std::vector<float> Received(const KeyedToneOptions& toneOptions, const InterferenceOptions& others,
                            const std::string& text) {
    KeyedToneOptions options = toneOptions;
    // Set before the tone is built, so that KeyedTone and Interference are given the same gain.
    options.OtherSignalsGain = others.Gain();
    KeyedTone tone(options);
    std::vector<float> audio;
    tone.Pause(1.0, audio);
    tone.Key(text, audio);
    tone.Pause(1.0, audio);
    Interference(others, tone, options).Add(audio);
    return audio;
}

struct Condition {
    std::string Name;
    KeyedToneOptions Tone;
    InterferenceOptions Others;
    std::size_t AllowedErrors; // edit distance over about 330 characters
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Condition's namespace.
void PrintTo(const Condition& row, std::ostream* out) {
    *out << row.Name;
}

KeyedToneOptions At(double snrDb, std::uint64_t seed = 1) {
    KeyedToneOptions options;
    options.SnrDb = snrDb;
    options.Seed = seed;
    return options;
}

Condition Carrier() {
    InterferenceOptions others;
    others.CarrierOffsetHz = 150.0;
    others.CarrierLevelDb = 10.0;
    // With no errors allowed, the decoded text must match exactly, blanks aside.
    return {"Carrier150HzAway10dBStronger", At(10.0), others, 0};
}

Condition SecondSignal() {
    InterferenceOptions others;
    others.SecondOffsetHz = -200.0;
    others.SecondWpm = 28.0;
    others.SecondLevelDb = -3.0;
    return {"SecondMorseSignal200HzAway", At(3.0, 2), others, 2};
}

Condition SineFade() {
    KeyedToneOptions tone = At(10.0, 3);
    tone.Fading.SineDepthDb = 15.0;
    // One fade every 3.3 seconds, so the text passes through many troughs.
    tone.Fading.SineRateHz = 0.3;
    return {"Fades15dBDeep", tone, {}, 16};
}

Condition Rayleigh() {
    KeyedToneOptions tone = At(10.0, 4);
    // 25 times slower than in the statistics test above: a fade can outlast whole characters.
    tone.Fading.RayleighDopplerHz = 0.2;
    return {"RayleighFading", tone, {}, 25};
}

Condition UnevenKeying() {
    KeyedToneOptions tone = At(10.0, 5);
    tone.Jitter = 0.1;
    tone.DashRatioLow = 2.6;
    tone.DashRatioHigh = 3.4;
    return {"UnevenKeying", tone, {}, 8};
}

// As uneven as a hand: at a clear signal the characters still fit despite the stretched elements.
Condition HandKeying() {
    KeyedToneOptions tone = At(10.0, 7);
    tone.Jitter = 0.2;
    tone.DashRatioLow = 2.5;
    tone.DashRatioHigh = 3.5;
    // The limits belong to each condition with its seed: this one is tighter than UnevenKeying's 8
    // although the keying is rougher.
    return {"HandKeying", tone, {}, 4};
}

// Dashes held long enough that their tails could pass for a dot after them (a "D" read as "B"): the
// space inside a character is key-up.
Condition HeldDashes(const char* name, std::uint64_t seed, std::size_t allowed) {
    KeyedToneOptions tone = At(10.0, seed);
    tone.Jitter = 0.2;
    tone.DashRatioLow = 2.5;
    tone.DashRatioHigh = 3.5;
    return {name, tone, {}, allowed};
}

Condition Clicks() {
    InterferenceOptions others;
    others.ClicksPerSecond = 3.0;
    return {"Clicks", At(6.0, 6), others, 0};
}

class ReceptionRoundTrip : public testing::TestWithParam<Condition> {};

TEST_P(ReceptionRoundTrip, DecodesTheSonde) {
    const Condition& condition = GetParam();
    const std::string text = Frames + Frames + Frames + Frames;
    // The rate must be that of the audio from Received, which leaves KeyedToneOptions at its
    // default. No tone is given, so the decoder has to pick the wanted signal itself.
    const std::string decoded = DecodeAudio(Received(condition.Tone, condition.Others, text), 8000.0);
    EXPECT_LE(EditDistance(WithoutBlanks(decoded), WithoutBlanks(text)), condition.AllowedErrors) << decoded;
}

INSTANTIATE_TEST_SUITE_P(Conditions, ReceptionRoundTrip,
                         testing::Values(Carrier(), SecondSignal(), SineFade(), Rayleigh(), UnevenKeying(),
                                         HandKeying(), HeldDashes("HeldDashes", 4, 7),
                                         HeldDashes("HeldDashesAgain", 5, 8), Clicks()),
                         [](const testing::TestParamInfo<Condition>& test) { return test.param.Name; });

// With the receiver turned up too far, the noise before the first transmission is as loud as the keying
// and the squelch opens ahead of it: runs cut in that noise must not set the speed (a slow one merges the
// elements, and the merged runs confirm it). The first broadcast is read all the same.
struct OverdrivenReception {
    const char* Name;
    OverloadOptions Overdrive;
    std::uint64_t Seed;
};

void PrintTo(const OverdrivenReception& row, std::ostream* out) {
    *out << row.Name;
}

OverdrivenReception Clipped(const char* name, double db, std::uint64_t seed) {
    OverloadOptions options;
    options.ClipGainDb = db;
    return {name, options, seed};
}

class OverdrivenStart : public testing::TestWithParam<OverdrivenReception> {};

TEST_P(OverdrivenStart, ReadsTheFirstBroadcast) {
    const OverdrivenReception& row = GetParam();
    const std::string broadcast = "/4BR:_T_P_UVNNNF/ ";
    std::vector<float> audio = Received(At(10.0, row.Seed), {}, broadcast + broadcast);
    Overload(row.Overdrive, 8000.0).Apply(audio);
    const std::string decoded = WithoutBlanks(DecodeAudio(audio, 8000.0));
    EXPECT_LE(EditDistance(decoded.substr(0, 17), WithoutBlanks(broadcast)), 1u) << decoded;
}

INSTANTIATE_TEST_SUITE_P(Overdrive, OverdrivenStart,
                         testing::Values(Clipped("Clipped30dB", 30.0, 11), Clipped("Clipped28dB", 28.0, 11)),
                         [](const testing::TestParamInfo<OverdrivenReception>& test) {
                             return test.param.Name;
                         });

} // namespace
