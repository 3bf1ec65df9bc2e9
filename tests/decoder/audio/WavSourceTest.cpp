// Recordings through libsndfile: every sample format, mono and stereo, 8 to 48 kHz, decoded exactly;
// and files that are not usable audio.
#include "decoder/audio/WavSource.h"
#include "AudioTestSupport.h"
#include "tests/decoder/TestSupport.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct Format {
    std::string Name;
    int Subtype;
    int Channels;
    int Rate;
};

// Test names, not bytes, in failure messages.
void PrintTo(const Format& row, std::ostream* out) {
    *out << row.Name;
}

class WavFormats : public testing::TestWithParam<Format> {};

const std::string Text = "/1A23FF1900C81F40/ ";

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
        if (format.Channels == 2)
            frames.push_back(0.0f); // the receiver on one channel: mixing halves it
    }
    EXPECT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size())),
              static_cast<sf_count_t>(mono.size()));
    sf_close(file);
}

std::string DecodeFile(WavSource& source) {
    MorseDecoder decoder(source.SampleRate());
    std::vector<float> block(4096);
    std::string text;
    while (const std::size_t got = source.Read(block))
        text += decoder.Process(std::span(block).first(got));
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
    EXPECT_DOUBLE_EQ(source.Progress(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavFormats,
                         testing::Values(Format{"Unsigned8BitMono8k", SF_FORMAT_PCM_U8, 1, 8000},
                                         Format{"Pcm16Mono8k", SF_FORMAT_PCM_16, 1, 8000},
                                         Format{"Pcm16Stereo11k", SF_FORMAT_PCM_16, 2, 11025},
                                         Format{"Pcm24Mono22k", SF_FORMAT_PCM_24, 1, 22050},
                                         Format{"Pcm32Stereo44k", SF_FORMAT_PCM_32, 2, 44100},
                                         Format{"FloatMono48k", SF_FORMAT_FLOAT, 1, 48000},
                                         Format{"FloatStereo16k", SF_FORMAT_FLOAT, 2, 16000}),
                         [](const testing::TestParamInfo<Format>& info) { return info.param.Name; });

TEST(WavSourceTest, RefusesWhatIsNotUsableAudio) {
    TemporaryFolder folder;
    folder.Write("text.wav", "/1A23/ is not audio\n");
    WriteWav(folder.File("slow.wav"), Format{"", SF_FORMAT_PCM_16, 1, 4000}, std::vector<float>(4000, 0.0f));
    for (const std::string name : {"missing.wav", "text.wav", "slow.wav"}) {
        try {
            WavSource source(folder.File(name));
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(folder.File(name)), std::string::npos) << error.what();
        }
    }
}

} // namespace
