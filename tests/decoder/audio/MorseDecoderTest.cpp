// The Morse decoder on generated audio: round trips at several speeds, tones, rates and noise levels,
// tracking of tone and speed, the table's punctuation, unknown patterns, the squelch and signals too weak
// to read.
#include "AudioTestSupport.h"
#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string Frames = "/4BR:_T_P_UVNNNF/ /1A23FF1900C81F40/ /1A33FE1910C81F3F/ /2912,-7.5,+80,1/ ";

KeyedToneOptions Tone(double wpm, double hz = 700.0, int rate = 8000) {
    KeyedToneOptions options;
    options.Wpm = wpm;
    options.ToneHz = hz;
    options.SampleRate = rate;
    return options;
}

KeyedToneOptions Noisy(KeyedToneOptions options, double snrDb, std::uint64_t seed = 1) {
    options.SnrDb = snrDb;
    options.Seed = seed;
    return options;
}

struct RoundTrip {
    std::string Name;
    KeyedToneOptions Options;
    std::string Text;
    std::size_t AllowedErrors = 0; // edit distance, blanks left out; a fade's dips cost characters
};

// Test names, not bytes, in failure messages.
void PrintTo(const RoundTrip& row, std::ostream* out) {
    *out << row.Name;
}

class MorseRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(MorseRoundTrip, DecodesWhatWasKeyed) {
    const RoundTrip& trip = GetParam();
    const std::string decoded = DecodeAudio(KeyedAudio(trip.Options, trip.Text), trip.Options.SampleRate);
    if (trip.AllowedErrors == 0)
        EXPECT_EQ(WithoutBlanks(decoded), WithoutBlanks(trip.Text));
    else
        EXPECT_LE(EditDistance(WithoutBlanks(decoded), WithoutBlanks(trip.Text)), trip.AllowedErrors)
            << decoded << "\n"
            << trip.Text;
}

KeyedToneOptions Drifting(double hzPerMinute) {
    KeyedToneOptions options = Noisy(Tone(20.0), 6.0, 3);
    options.DriftHzPerMinute = hzPerMinute;
    return options;
}

KeyedToneOptions Fading() {
    KeyedToneOptions options = Noisy(Tone(20.0), 10.0, 4);
    options.Fading.Scattered = true;
    return options;
}

const std::string Everything = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 /:,-+._ ";

INSTANTIATE_TEST_SUITE_P(
    Speeds, MorseRoundTrip,
    testing::Values(RoundTrip{"Clean20Wpm", Tone(20.0), Frames},
                    RoundTrip{"WholeTableWithPunctuation", Tone(20.0), Everything + Everything},
                    RoundTrip{"Slowest8Wpm", Tone(8.0), "/1A23/ /C8F4/ "},
                    RoundTrip{"Fastest45Wpm", Tone(45.0), Frames + Frames},
                    RoundTrip{"LowTone", Tone(20.0, 320.0), Frames},
                    RoundTrip{"HighToneAt48kHz", Tone(20.0, 1900.0, 48000), Frames},
                    RoundTrip{"At11025Hz", Tone(25.0, 800.0, 11025), Frames},
                    RoundTrip{"Plus6dB", Noisy(Tone(20.0), 6.0), Frames + Frames},
                    RoundTrip{"Zero_dB", Noisy(Tone(20.0), 0.0), Frames + Frames},
                    RoundTrip{"Zero_dB_12Wpm", Noisy(Tone(12.0), 0.0, 2), Frames},
                    RoundTrip{"Minus3dB", Noisy(Tone(20.0), -3.0, 6), Frames + Frames + Frames, 1},
                    RoundTrip{"Plus3dB_30Wpm", Noisy(Tone(30.0), 3.0, 2), Frames + Frames},
                    RoundTrip{"Drift30HzPerMinute", Drifting(30.0), Frames + Frames + Frames, 2},
                    RoundTrip{"SlowFading", Fading(), Frames + Frames + Frames, 20}),
    [](const testing::TestParamInfo<RoundTrip>& test) { return test.param.Name; });

TEST(MorseDecoderTest, FollowsASpeedChange) {
    KeyedTone slow(Noisy(Tone(15.0), 6.0));
    KeyedTone fast(Noisy(Tone(30.0), 6.0, 2));
    std::vector<float> audio;
    slow.Pause(1.0, audio);
    slow.Key(Frames + Frames, audio);
    fast.Key(Frames + Frames + Frames, audio);
    fast.Pause(1.0, audio);
    MorseDecoder decoder(8000.0);
    std::string decoded = decoder.Process(audio);
    decoded += decoder.Finish();
    // A few characters may go while the doubled speed is learnt; the frames after that are whole.
    const std::string expected = WithoutBlanks(Frames + Frames + Frames + Frames + Frames);
    EXPECT_LE(EditDistance(WithoutBlanks(decoded), expected), 8u) << decoded;
    EXPECT_EQ(WithoutBlanks(decoded).substr(WithoutBlanks(decoded).size() - 60),
              expected.substr(expected.size() - 60));
    EXPECT_NEAR(decoder.Status().Wpm, 30.0, 1.5);
}

TEST(MorseDecoderTest, ReportsToneSpeedAndSignalToNoise) {
    const KeyedToneOptions options = Noisy(Tone(25.0, 1234.0), 3.0);
    MorseDecoder decoder(8000.0);
    decoder.Process(KeyedAudio(options, Frames + Frames + Frames));
    const MorseDecoderStatus status = decoder.Status();
    EXPECT_TRUE(status.SignalPresent);
    EXPECT_NEAR(status.ToneHz, 1234.0, 1.0);
    EXPECT_NEAR(status.Wpm, 25.0, 1.0);
    EXPECT_NEAR(status.SnrDb, 3.0, 1.5);
}

TEST(MorseDecoderTest, AGivenToneIgnoresAStrongerOneElsewhere) {
    // The wanted tone at +6 dB (amplitude 0.12), the other one keyed 10 dB stronger (0.38).
    const std::vector<float> wanted = KeyedAudio(Noisy(Tone(20.0, 600.0), 6.0), Frames);
    const std::vector<float> other = KeyedAudio(Tone(18.0, 1500.0), std::string(80, 'E'));
    std::vector<float> mixed(wanted);
    for (std::size_t i = 0; i < mixed.size() && i < other.size(); ++i)
        mixed[i] += 0.76f * other[i];
    MorseDecoderOptions options;
    options.ToneHz = 600.0;
    EXPECT_EQ(WithoutBlanks(DecodeAudio(mixed, 8000.0, options)), WithoutBlanks(Frames));
}

// A pattern outside the table gives no character, and in particular no "/" that would cut a frame.
TEST(MorseDecoderTest, UnknownPatternsGiveNothing) {
    KeyedTone tone(Tone(20.0));
    std::vector<float> audio;
    tone.Pause(1.0, audio);
    tone.Key("/12/ /34", audio);
    for (const char* pattern : {"..--", "-..-.-", "........", ".-.-", "---."})
        tone.KeyPattern(pattern, audio);
    tone.Key("56/ /78/ ", audio);
    tone.Pause(1.0, audio);
    EXPECT_EQ(WithoutBlanks(DecodeAudio(audio, 8000.0)), "/12//3456//78/");
}

TEST(MorseDecoderTest, NoiseAloneStaysQuiet) {
    KeyedTone noise(Noisy(Tone(20.0), 0.0, 9));
    std::vector<float> audio;
    noise.Pause(120.0, audio);
    MorseDecoder decoder(8000.0);
    std::string decoded = decoder.Process(audio);
    decoded += decoder.Finish();
    EXPECT_LE(WithoutBlanks(decoded).size(), 1u) << decoded;
    EXPECT_FALSE(decoder.Status().SignalPresent);
}

// Far below the level at which it can be read, a signal still opens the squelch; the best sequence is
// then mostly noise and must not come out as characters, least of all as "/" that cut frames.
TEST(MorseDecoderTest, ASignalTooWeakToReadGivesNothing) {
    const std::string text = Frames + Frames + Frames + Frames + Frames + Frames;
    MorseDecoder decoder(8000.0);
    std::string decoded = decoder.Process(KeyedAudio(Noisy(Tone(20.0), -10.0, 6), text));
    decoded += decoder.Finish();
    EXPECT_TRUE(decoder.Status().SignalPresent);
    EXPECT_LE(WithoutBlanks(decoded).size(), 3u) << decoded;
    EXPECT_EQ(decoded.find('/'), std::string::npos) << decoded;
}

TEST(MorseDecoderTest, SilenceAndEmptyInputGiveNothing) {
    MorseDecoder decoder(8000.0);
    EXPECT_EQ(decoder.Process({}), "");
    const std::vector<float> silence(80000, 0.0f);
    EXPECT_EQ(decoder.Process(silence), "");
    EXPECT_EQ(decoder.Finish(), "");
}

// The receiving program passes its flight's configuration once the decoder runs: frames are read whole
// from then on, and a string the codec refuses is refused before it changes anything.
TEST(MorseDecoderTest, TakesTheFlightsConfigurationWhileRunning) {
    const std::vector<float> audio =
        KeyedAudio(Noisy(Tone(20.0), 10.0), "/1A23FF1900C81F40/ /1A33FE1910C81F3F/ /1A43FD1920C81F3E/ ");
    for (const bool configured : {false, true}) {
        std::vector<std::string> readings;
        MorseDecoderOptions options;
        options.FrameReadings = [&](std::string_view text, const std::vector<double>&) {
            readings.emplace_back(text);
        };
        MorseDecoder decoder(8000, options);
        EXPECT_THROW(decoder.Configure("4BR:TPUV"), EUlvaneConfigStringError);
        if (configured)
            decoder.Configure("4BR:TPUVNNNF");
        decoder.Process(std::span(audio).first(audio.size() / 2));
        // The program repeats its configuration with every wish; the same one again is no new start,
        // so the frames already read keep counting for the trends.
        if (configured) {
            EXPECT_FALSE(decoder.Configure("4BR:TPUVNNNF"));
        }
        decoder.Process(std::span(audio).subspan(audio.size() / 2));
        decoder.Finish();
        const std::vector<std::string> expected{"1A23FF1900C81F40", "1A33FE1910C81F3F", "1A43FD1920C81F3E"};
        EXPECT_EQ(readings, configured ? expected : std::vector<std::string>{});
    }
}

} // namespace
