// The decoding loop as the sound card drives it, fed through the sample-source layer: characters reach
// the socket and the echo, the status line appears, and a recording's end flushes the last characters.
#include "AudioTestSupport.h"
#include "decoder/audio/DecodingLoop.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Plays audio in small blocks like a sound card, then reports the end as a stop request would.
class FeedSource : public SampleSource {
public:
    FeedSource(std::vector<float> audio, double rate, bool live)
        : Audio(std::move(audio)), Rate(rate), Live(live) {}
    double SampleRate() const override { return Rate; }
    std::size_t Read(std::span<float> out) override {
        const std::size_t count = std::min({out.size(), Audio.size() - Position, std::size_t{160}});
        std::copy_n(Audio.begin() + static_cast<std::ptrdiff_t>(Position), count, out.begin());
        Position += count;
        return count;
    }
    double Progress() const override {
        return Live ? -1.0 : static_cast<double>(Position) / static_cast<double>(Audio.size());
    }
    bool Exhausted() const { return Position == Audio.size(); }

private:
    std::vector<float> Audio;
    double Rate;
    bool Live;
    std::size_t Position = 0;
};

// A memory stream the test reads back.
class Capture {
public:
    Capture() : Stream(open_memstream(&Text, &Size)) {}
    ~Capture() {
        if (Stream != nullptr)
            std::fclose(Stream);
        std::free(Text);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* File() { return Stream; }
    std::string Contents() {
        std::fflush(Stream);
        return std::string(Text, Size);
    }

private:
    char* Text = nullptr;
    std::size_t Size = 0;
    std::FILE* Stream;
};

const std::string Frames = "/4BR:_T_P_UVNNNF/ /1A23FF1900C81F40/ ";

TEST(LivePathTest, LiveAudioReachesTheSocketAndTheEcho) {
    KeyedToneOptions tone;
    tone.SnrDb = 6.0;
    FeedSource source(KeyedAudio(tone, Frames), tone.SampleRate, true);
    TemporaryFolder folder;
    CharacterServer server(folder.File("decoder.sock"));
    SocketClient client(folder.File("decoder.sock"));
    ASSERT_TRUE(client.Connected());
    MorseDecoder decoder(source.SampleRate());
    Capture echo;
    Capture status;
    DecodingOptions options;
    options.Echo = true;
    options.EchoTo = echo.File();
    options.StatusTo = status.File();
    options.Stop = [&] { return source.Exhausted(); };

    const std::size_t sent = DecodeToServer(source, decoder, server, options);

    const std::string received = client.ReadUntil("F40/");
    EXPECT_EQ(WithoutBlanks(received), WithoutBlanks(Frames));
    EXPECT_EQ(echo.Contents(), received);
    EXPECT_EQ(sent, received.size());
    // The first status line comes at once (still without a signal); a live source shows no progress.
    EXPECT_EQ(status.Contents().rfind("no signal\n", 0), 0u) << status.Contents();
    EXPECT_EQ(status.Contents().find('%'), std::string::npos) << status.Contents();
}

TEST(LivePathTest, ARecordingEndsTheLoopAndShowsItsProgress) {
    KeyedToneOptions tone;
    FeedSource source(KeyedAudio(tone, Frames), tone.SampleRate, false);
    TemporaryFolder folder;
    CharacterServer server(folder.File("decoder.sock"));
    MorseDecoder decoder(source.SampleRate());
    Capture status;
    DecodingOptions options;
    options.StatusTo = status.File();
    EXPECT_EQ(DecodeToServer(source, decoder, server, options), Frames.size() - 1); // no blank after the end
    // The last line is the final status: the tone, the speed, the signal-to-noise ratio, 100 %.
    const std::string lines = status.Contents();
    const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    EXPECT_EQ(last.rfind("tone 700.", 0), 0u) << lines;
    EXPECT_NE(last.find("20.0 WPM, SNR "), std::string::npos) << lines;
    EXPECT_NE(last.find(", 100 %\n"), std::string::npos) << lines;
}

TEST(LivePathTest, StatusLineForms) {
    MorseDecoderStatus status;
    EXPECT_EQ(StatusLine(status, -1.0), "no signal");
    status.SignalPresent = true;
    status.ToneHz = 701.25;
    status.Wpm = 19.96;
    status.SnrDb = -3.04;
    EXPECT_EQ(StatusLine(status, 0.426), "tone 701.2 Hz, 20.0 WPM, SNR -3.0 dB in 500 Hz, 42 %");
}

} // namespace
