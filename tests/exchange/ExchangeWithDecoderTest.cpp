// The receiver, the shipped exchange library and the decoder program together, on a private socket.
#include "reception/UlvaneReceiver.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ExchangeWithDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Template.SetConfigString("4BR:TPUVNNNF");
        setenv("DXSOFTEX_SOCKET", Socket.c_str(), 1);
    }
    void TearDown() override { unsetenv("DXSOFTEX_SOCKET"); }

    std::unique_ptr<DecoderProcess> StartTextDecoder(const std::string& name, const std::string& text) {
        Folder.Write(name, text);
        auto decoder = std::make_unique<DecoderProcess>(
            std::vector<std::string>{"text", Folder.File(name), "--instant", "--socket", Socket});
        EXPECT_FALSE(decoder->ReadLine().empty()) << "the decoder did not start";
        return decoder;
    }

    // Polls as the main window does (faster) until the text has grown to the wanted length.
    std::string ReceiveText(TUlvaneReceiver& receiver, std::size_t length,
                            TUlvaneResultList* frames = nullptr) {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (all.size() < length && std::chrono::steady_clock::now() < deadline) {
            TUlvaneResultList records;
            std::string received;
            receiver.Poll(Template, records, received);
            all += received;
            if (frames != nullptr)
                for (auto& record : records)
                    frames->push_back(std::move(record));
            std::this_thread::sleep_for(10ms);
        }
        return all;
    }

    TemporaryFolder Folder;
    std::string Socket = Folder.File("decoder.sock");
    TUlvaneResult Template;
};

// Frame after frame of printable characters with line breaks, which the link drops.
std::string LongText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) {
        text += '/';
        for (std::size_t k = 0; k < 16; ++k)
            text += "0123456789ABCDEF"[(i * 7 + k * 3) % 16];
        text += i % 10 == 9 ? "/\r\n" : "/";
    }
    text.resize(length);
    return text;
}

std::string Printable(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32)
            kept += c;
    return kept;
}

TEST_F(ExchangeWithDecoderTest, LongTextArrivesCompleteAndInOrder) {
    const std::string text = LongText(100000);
    auto decoder = StartTextDecoder("long.txt", text);
    // The default lookup finds the library beside this test program.
    TUlvaneReceiver receiver;
    TUlvaneResultList frames;
    const std::string expected = Printable(text);
    EXPECT_EQ(ReceiveText(receiver, expected.size(), &frames), expected);
    EXPECT_GT(frames.size(), 5000u);
    for (const auto& frame : frames)
        ASSERT_EQ(frame->RawData.size(), 16u) << frame->RawData;
    EXPECT_EQ(decoder->Wait(), 0);
}

TEST_F(ExchangeWithDecoderTest, DeliveryResumesAfterADecoderRestart) {
    auto first = StartTextDecoder("first.txt", "/FIRST/");
    TUlvaneReceiver receiver(DXSOFTEX_PATH);
    // The first decoder sends and ends; what it sent still arrives.
    ASSERT_EQ(first->Wait(), 0);
    EXPECT_EQ(ReceiveText(receiver, 7), "/FIRST/");

    auto second = StartTextDecoder("second.txt", "/SECOND/");
    EXPECT_EQ(ReceiveText(receiver, 8), "/SECOND/");
    EXPECT_EQ(second->Wait(), 0);
}

} // namespace
