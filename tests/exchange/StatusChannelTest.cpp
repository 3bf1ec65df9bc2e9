// The status channel's lines: written and read back, bad and oversized lines refused, and the stream cut
// into lines whatever pieces it arrives in.
#include "exchange/StatusChannel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DecoderStatus Sample() {
    DecoderStatus status;
    status.Signal = true;
    status.ToneHz = 812.34;
    status.SnrDb = -3.26;
    status.Wpm = 19.96;
    status.LevelDbfs = -0.04;
    status.Clipped = 17;
    status.SpectrumHighHz = 3000.0;
    status.SpectrumDb = {-120.0f, -63.44f, -3.0f};
    status.FramesWhole = 40;
    status.FramesDoubtful = 2;
    status.FramesByCharacter = 1;
    status.Form = "4BR:_T_P_UVNNNF";
    return status;
}

TEST(StatusChannel, StatusLineReadsBackInTenths) {
    const std::string line = StatusLine(Sample());
    ASSERT_EQ(line.back(), '\n');
    const auto read = ParseStatusLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Signal);
    EXPECT_DOUBLE_EQ(read->ToneHz, 812.3);
    EXPECT_DOUBLE_EQ(read->SnrDb, -3.3);
    EXPECT_DOUBLE_EQ(read->Wpm, 20.0);
    EXPECT_DOUBLE_EQ(read->LevelDbfs, -0.0);
    EXPECT_EQ(read->Clipped, 17u);
    EXPECT_EQ(read->SpectrumDb, (std::vector<float>{-120.0f, -63.4f, -3.0f}));
    EXPECT_EQ(read->FramesWhole, 40u);
    EXPECT_EQ(read->FramesDoubtful, 2u);
    EXPECT_EQ(read->FramesByCharacter, 1u);
    EXPECT_EQ(read->Form, "4BR:_T_P_UVNNNF");
}

TEST(StatusChannel, UnknownFormIsNullAndNewKeysAreIgnored) {
    DecoderStatus status;
    const std::string line = StatusLine(status);
    EXPECT_NE(line.find("\"form\":null"), std::string::npos) << line;
    const auto read = ParseStatusLine(R"({"tone":700,"later":{"x":[1,2]}})");
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->ToneHz, 700.0);
    EXPECT_TRUE(read->Form.empty());
}

TEST(StatusChannel, BadStatusLinesAreRefused) {
    std::string bins;
    for (int i = 0; i < 5000; ++i)
        bins += (i == 0 ? "" : ",") + std::string("1");
    for (const std::string& line : std::vector<std::string>{
             "",
             "not json",
             "[1,2]",
             R"({"tone":"loud"})",
             R"({"tone":1e999})",
             R"({"clipped":-1})",
             R"({"clipped":1.5})",
             R"({"signal":1})",
             R"({"spectrum":[1,2]})",
             R"({"spectrum":{"high":3000,"db":[1,"x"]}})",
             R"({"spectrum":{"high":-1}})",
             R"({"spectrum":{"high":3000,"db":[)" + bins + "]}}",
             R"({"frames":{"whole":-2}})",
             R"({"form":12})",
             R"({"form":")" + std::string(100, 'A') + R"("})",
             R"({"tone":700)",
         })
        EXPECT_FALSE(ParseStatusLine(line)) << line;
}

TEST(StatusChannel, RequestsReadBackAndBadOnesAreRefused) {
    DecoderRequest request;
    request.Configuration = "4BR:TPUVNNNF";
    request.ToneHz = 812.5;
    const std::string line = RequestLine(request);
    const auto read = ParseRequestLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Configuration, "4BR:TPUVNNNF");
    EXPECT_EQ(read->ToneHz, 812.5);

    const auto toneOnly = ParseRequestLine(R"({"tone":0})");
    ASSERT_TRUE(toneOnly);
    EXPECT_FALSE(toneOnly->Configuration);
    EXPECT_EQ(toneOnly->ToneHz, 0.0);

    for (const char* bad :
         {R"({"config":4})", R"({"config":null})", R"({"tone":-5})", R"({"tone":"700"})", "7"})
        EXPECT_FALSE(ParseRequestLine(bad)) << bad;
}

TEST(StatusChannel, SplitterJoinsPiecesAndDropsOversizedLinesWhole) {
    LineSplitter lines(8);
    EXPECT_TRUE(lines.Add("abc").empty());
    EXPECT_EQ(lines.Add("de\nfg\n"), (std::vector<std::string>{"abcde", "fg"}));
    // Nine bytes before the line break: dropped up to its end, counted once, the next line intact.
    EXPECT_TRUE(lines.Add("123456").empty());
    EXPECT_EQ(lines.Add("789\nok\n"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(lines.Oversized(), 1u);
    EXPECT_EQ(lines.Add(std::string(20, 'x') + "\n\n"), (std::vector<std::string>{""}));
    EXPECT_EQ(lines.Oversized(), 2u);
}

TEST(StatusChannel, StatusSocketLiesBesideTheCharacterSocket) {
    EXPECT_EQ(StatusSocketPath("/run/user/1000/caldrine/decoder.sock"),
              "/run/user/1000/caldrine/decoder.status.sock");
    EXPECT_EQ(StatusSocketPath("/tmp/x/chars"), "/tmp/x/chars.status");
}

} // namespace
