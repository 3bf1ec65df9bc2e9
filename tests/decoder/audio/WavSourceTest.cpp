// Recordings through libsndfile: every sample format, mono and stereo, 8 to 48 kHz, decoded exactly;
// damaged recordings (bad samples, cut short, channels in anti-phase, an offset) decoded as far as they
// go; and files that are not usable audio, each refused with what is wrong with it.
#include "decoder/audio/WavSource.h"
#include "AudioTestSupport.h"
#include "tests/decoder/TestSupport.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

struct Format {
    std::string Name;
    int Subtype;
    int Channels;
    int Rate;
    float SecondChannel = 0.0f; // the second channel as this multiple of the first
};

// Test names, not bytes, in failure messages.
void PrintTo(const Format& row, std::ostream* out) {
    *out << row.Name;
}

class WavFormats : public testing::TestWithParam<Format> {};

const std::string Text = "/1A23FF1900C81F40/ ";

// Takes one float per frame and closes the file before returning, so a WavSource can open the path
// at once. ASSERT_NE needs a void function and leaves just this one: after a failed open the
// calling test runs on.
void WriteWav(const std::string& path, const Format& format, const std::vector<float>& mono) {
    SF_INFO info{};
    info.samplerate = format.Rate;
    info.channels = format.Channels;
    info.format = SF_FORMAT_WAV | format.Subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (float sample : mono) {
        frames.push_back(sample);
        // Stereo frames are interleaved: with SecondChannel -1 a sample of 0.5 is stored as 0.5,
        // -0.5; with the default 0 the second channel is silent.
        if (format.Channels == 2)
            frames.push_back(format.SecondChannel * sample);
    }
    // libsndfile counts frames here, not floats, so the expected number is mono.size() for stereo
    // too.
    EXPECT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size())),
              static_cast<sf_count_t>(mono.size()));
    sf_close(file);
}

// Reads until Read returns 0. The last block is usually short, so just its first `got` floats are
// passed on; the rest of the buffer still holds older samples.
std::string DecodeFile(WavSource& source) {
    MorseDecoder decoder(source.SampleRate());
    std::vector<float> block(4096);
    std::string text;
    while (const std::size_t got = source.Read(block))
        text += decoder.Process(std::span(block).first(got));
    // Finish gives the text the decoder still holds when the samples end; without it the last
    // characters could be lost.
    return text + decoder.Finish();
}

TEST_P(WavFormats, DecodesTheRecording) {
    const Format& format = GetParam();
    TemporaryFolder folder;
    KeyedToneOptions tone;
    tone.SampleRate = format.Rate;
    tone.SnrDb = 10.0;
    WriteWav(folder.File("in.wav"), format, KeyedAudio(tone, Text));
    WavSource source(folder.File("in.wav"));
    EXPECT_EQ(source.SampleRate(), format.Rate);
    EXPECT_EQ(source.Channels(), format.Channels);
    EXPECT_EQ(WithoutBlanks(DecodeFile(source)), WithoutBlanks(Text));
    // Holds because DecodeFile has read the source to its end.
    EXPECT_DOUBLE_EQ(source.Progress(), 1.0);
}

// The last argument makes Name the test's name, and GoogleTest takes only letters, digits and
// underscores there, without repeats. A new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Formats, WavFormats,
                         testing::Values(Format{"Unsigned8BitMono8k", SF_FORMAT_PCM_U8, 1, 8000},
                                         Format{"Pcm16Mono8k", SF_FORMAT_PCM_16, 1, 8000},
                                         Format{"Pcm16Stereo11k", SF_FORMAT_PCM_16, 2, 11025},
                                         Format{"Pcm24Mono22k", SF_FORMAT_PCM_24, 1, 22050},
                                         Format{"Pcm32Stereo44k", SF_FORMAT_PCM_32, 2, 44100},
                                         Format{"FloatMono48k", SF_FORMAT_FLOAT, 1, 48000},
                                         Format{"FloatStereo16k", SF_FORMAT_FLOAT, 2, 16000},
                                         // An average of these would be silence.
                                         Format{"StereoInAntiPhase", SF_FORMAT_PCM_16, 2, 8000, -1.0f},
                                         Format{"StereoEqual", SF_FORMAT_PCM_16, 2, 8000, 1.0f}),
                         [](const testing::TestParamInfo<Format>& test) { return test.param.Name; });

// The header of a 16-bit mono WAV file with its rate and announced sample bytes, then `present` bytes of
// silence.
std::string WavBytes(std::uint32_t rate, std::uint32_t announced, std::size_t present) {
    // The four dots hold the place of the RIFF size, which is known once everything else has been
    // appended.
    std::string bytes = "RIFF....WAVEfmt ";
    // Appends the low `size` bytes, least significant first: put(8000, 4) gives 40 1F 00 00.
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
    };
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    // Bytes per second, then bytes per frame, then bits per sample: one channel of 16 bits makes 2
    // bytes a frame.
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    // The announced length is written as given, even where it disagrees with `present`; the tests
    // of cut-short files rest on that.
    put(announced, 4);
    bytes += std::string(present, '\0');
    // The size leaves out the 8 bytes of "RIFF" and itself: 44 header bytes and 32000 of silence
    // give 32036. It follows the bytes present, not those announced.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>((riff >> (8 * i)) & 0xFFu);
    return bytes;
}

TEST(WavSourceTest, RefusesWhatIsNotUsableAudioSayingWhy) {
    TemporaryFolder folder;
    folder.Write("text.wav", "/1A23/ is not audio\n");
    std::string noise;
    // Computed rather than random, so each run tests the same bytes. The sum stays near 319
    // million at most, well inside an int.
    for (int i = 0; i < 20000; ++i)
        noise += static_cast<char>((i * 7919 + i / 13 * 104729) & 0xFF);
    folder.Write("noise.wav", noise);
    folder.Write("rate0.wav", WavBytes(0, 16000, 16000));
    folder.Write("megahertz.wav", WavBytes(1000000, 16000, 16000));
    folder.Write("slow.wav", WavBytes(4000, 16000, 16000));
    // Each reason must appear in the exception's text. The empty name yields the folder itself,
    // hence "not a regular file"; the three rate files differ from a good one in their rate alone.
    for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
             {"missing.wav", "it does not exist"},
             {"", "it is not a regular file"},
             {"text.wav", "not in a known audio format"},
             {"noise.wav", "not in a known audio format"},
             {"rate0.wav", "a sample rate of 0 Hz; rates from 8000 to 192000 Hz"},
             {"megahertz.wav", "a sample rate of 1000000 Hz; rates from 8000 to 192000 Hz"},
             {"slow.wav", "a sample rate of 4000 Hz; rates from 8000 to 192000 Hz"}}) {
        try {
            WavSource source(folder.File(name));
            // Reached when the constructor did not throw. An exception of a type other than
            // runtime_error leaves the loop and fails the whole test.
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(folder.File(name)), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
        }
    }
}

TEST(WavSourceTest, TellsHowMuchOfAFileCutShortIsMissing) {
    TemporaryFolder folder;
    folder.Write("cut.wav", WavBytes(8000, 80000, 32000)); // 5 s announced, 2 s present
    folder.Write("whole.wav", WavBytes(8000, 32000, 32000));
    folder.Write("stream.wav", WavBytes(8000, 0xFFFFFFFFu, 32000)); // a stream's length is never filled in
    // 80000 - 32000 = 48000 bytes are missing, at 16000 bytes a second 3 s. Taken literally, the
    // stream's 0xFFFFFFFF would mean some 268,000 s, yet it must count as nothing missing.
    EXPECT_NEAR(WavSource(folder.File("cut.wav")).MissingSeconds(), 3.0, 1e-9);
    EXPECT_EQ(WavSource(folder.File("whole.wav")).MissingSeconds(), 0.0);
    EXPECT_EQ(WavSource(folder.File("stream.wav")).MissingSeconds(), 0.0);
}

// Samples no receiver can make (a damaged float recording) and a constant offset: the rest decodes,
// and the bad samples are counted.
TEST(WavSourceTest, DecodesAroundDamagedSamplesAndAnOffset) {
    TemporaryFolder folder;
    KeyedToneOptions tone;
    // The tone keeps its default sample rate, which has to agree with the 8000 Hz written into the
    // file below.
    tone.SnrDb = 10.0;
    std::vector<float> audio = KeyedAudio(tone, Text + Text);
    const std::vector<float> bad{std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 3e38f, -1e6f};
    // Puts the five values at 1/7 to 5/7 of the recording, so each stands alone among good samples
    // and no index reaches the end.
    for (std::size_t i = 0; i < bad.size(); ++i)
        audio[audio.size() / 7 * (i + 1)] = bad[i];
    // The offset comes after the bad values and leaves them bad: NaN and the infinities stay what
    // they are, and 3e38 is too large to change.
    for (float& sample : audio)
        sample += 0.3f;
    // A float file is needed, as integer samples cannot hold NaN or infinity. WriteWav does not
    // use the name.
    WriteWav(folder.File("bad.wav"), Format{"", SF_FORMAT_FLOAT, 1, 8000}, audio);
    WavSource source(folder.File("bad.wav"));
    // The loop of DecodeFile is repeated here because the decoder's Status is needed after the
    // text.
    MorseDecoder decoder(source.SampleRate());
    std::vector<float> block(4096);
    std::string text;
    while (const std::size_t got = source.Read(block))
        text += decoder.Process(std::span(block).first(got));
    text += decoder.Finish();
    EXPECT_EQ(WithoutBlanks(text), WithoutBlanks(Text + Text));
    // Exactly the five: the good samples shifted by 0.3 must not be counted as bad.
    EXPECT_EQ(decoder.Status().ReplacedSamples, bad.size());
    // One NaN let into a running average would stay there, so a finite figure shows that the bad
    // samples were kept out of it.
    EXPECT_TRUE(std::isfinite(decoder.Status().SnrDb));
}

TEST(WavSourceTest, AConstantGivesNothing) {
    for (const float level : {0.5f, -1.0f, 1e-3f}) {
        MorseDecoder decoder(8000.0);
        // Twenty seconds at 8000 Hz, handed over in a single call.
        const std::vector<float> constant(8000 * 20, level);
        EXPECT_EQ(decoder.Process(constant) + decoder.Finish(), "") << level;
    }
}

} // namespace
