// The status channel's lines: written and read back, bad and oversized lines refused, and the stream cut
// into lines whatever pieces it arrives in.
#include "exchange/StatusChannel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Most measurements carry a second decimal, so that a round trip shows the rounding to tenths:
// 812.34 becomes 812.3, -3.26 becomes -3.3 and 19.96 carries over to 20.0.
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
    // The parser is given the line without its line break, the same form in which LineSplitter
    // returns lines.
    const auto read = ParseStatusLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Signal);
    EXPECT_DOUBLE_EQ(read->ToneHz, 812.3);
    EXPECT_DOUBLE_EQ(read->SnrDb, -3.3);
    EXPECT_DOUBLE_EQ(read->Wpm, 20.0);
    // -0.04 rounds to zero. EXPECT_DOUBLE_EQ takes 0.0 and -0.0 as equal, so the sign of that zero
    // is left open.
    EXPECT_DOUBLE_EQ(read->LevelDbfs, -0.0);
    EXPECT_EQ(read->Clipped, 17u);
    // The vectors are compared exactly, so the text -63.4 must read back as the very float that
    // the literal gives.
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
    // A list of 5000 valid numbers, so that the case using it can be refused only for its length.
    std::string bins;
    for (int i = 0; i < 5000; ++i)
        bins += (i == 0 ? "" : ",") + std::string("1");
    // One bad value refuses the whole line, even where the rest is valid JSON. The cases cover
    // wrong types, 1e999, which is beyond the range of a double, negative and fractional counts,
    // an overlong form and a line cut off before its closing brace.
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

TEST(StatusChannel, RadioPartReadsBackAndIsAbsentFromAudioDecoders) {
    DecoderStatus status = Sample();
    RadioStatus radio;
    radio.Locked = true;
    radio.OffsetHz = 20123.46;
    radio.CarrierHz = 403020123.46;
    radio.TuningHz = 403e6;
    radio.SpanHz = 50000.0;
    radio.RateHz = 2048000.0;
    radio.GainDb = 32.84;
    radio.Ppm = -1.25;
    radio.LowHz = -50031.25;
    radio.HighHz = 50031.25;
    radio.SpectrumDb = {-101.26f, -40.0f};
    radio.NoiseFloorDb = -98.44;
    radio.Overflows = 3;
    status.Radio = radio;
    const std::string line = StatusLine(status);
    const auto read = ParseStatusLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read && read->Radio);
    EXPECT_FALSE(read->RadioDropped);
    const RadioStatus& back = *read->Radio;
    EXPECT_TRUE(back.Locked);
    EXPECT_DOUBLE_EQ(back.OffsetHz, 20123.5);
    EXPECT_DOUBLE_EQ(back.CarrierHz, 403020123.5);
    EXPECT_DOUBLE_EQ(back.TuningHz, 403e6);
    EXPECT_DOUBLE_EQ(back.SpanHz, 50000.0);
    EXPECT_DOUBLE_EQ(back.RateHz, 2048000.0);
    EXPECT_EQ(back.GainDb, 32.8);
    // -1.25 is exact in binary and so a true halfway case: it must round away from zero to -1.3,
    // where rounding to even would give -1.2.
    EXPECT_DOUBLE_EQ(back.Ppm, -1.3);
    // The edges of the span keep both decimals, unlike the offset and the carrier, which are
    // rounded to tenths.
    EXPECT_DOUBLE_EQ(back.LowHz, -50031.25);
    EXPECT_DOUBLE_EQ(back.HighHz, 50031.25);
    EXPECT_EQ(back.SpectrumDb, (std::vector<float>{-101.3f, -40.0f}));
    EXPECT_DOUBLE_EQ(back.NoiseFloorDb, -98.4);
    EXPECT_EQ(back.Overflows, 3u);

    // An empty gain is written as the word "auto" and reads back as empty, so it can't be confused
    // with a gain of 0 dB.
    status.Radio->GainDb.reset();
    const std::string automatic = StatusLine(status);
    EXPECT_NE(automatic.find(R"("gain":"auto")"), std::string::npos) << automatic;
    EXPECT_FALSE(ParseStatusLine(std::string_view(automatic).substr(0, automatic.size() - 1))->Radio->GainDb);

    // The temporary string lives until the end of the full expression, so the view stays valid
    // while it is parsed. The second StatusLine call only supplies the length.
    const auto audio =
        ParseStatusLine(std::string_view(StatusLine(Sample())).substr(0, StatusLine(Sample()).size() - 1));
    // A line with no radio part leaves Radio empty without setting RadioDropped; the flag is for a
    // part that was present but refused.
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->Radio);
    EXPECT_FALSE(audio->RadioDropped);
}

// An old program ignores the radio part; a new one drops a bad radio part alone and keeps the line.
TEST(StatusChannel, BadRadioPartIsDroppedAloneAndMarked) {
    // Each line also carries a valid tone, which must survive. In the case with low 10 and high
    // -10 both numbers are fine alone, and only their order is wrong.
    for (const char* line : {
             R"({"tone":700,"radio":[1]})",
             R"({"tone":700,"radio":{"locked":"yes"}})",
             R"({"tone":700,"radio":{"carrier":-5}})",
             R"({"tone":700,"radio":{"gain":"high"}})",
             R"({"tone":700,"radio":{"overflows":-1}})",
             R"({"tone":700,"radio":{"low":10,"high":-10}})",
             R"({"tone":700,"radio":{"db":[1,"x"]}})",
         }) {
        const auto read = ParseStatusLine(line);
        ASSERT_TRUE(read) << line;
        EXPECT_DOUBLE_EQ(read->ToneHz, 700.0) << line;
        EXPECT_FALSE(read->Radio) << line;
        EXPECT_TRUE(read->RadioDropped) << line;
    }
    // An unknown key inside the radio part is ignored, as at the top level, and doesn't cause the
    // part to be dropped.
    const auto unknown = ParseStatusLine(R"({"radio":{"locked":true,"later":[1]}})");
    ASSERT_TRUE(unknown && unknown->Radio);
    EXPECT_TRUE(unknown->Radio->Locked);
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

    // A tone of 0 is a value that was sent, distinct from no tone at all, and the missing
    // configuration stays empty rather than becoming an empty text.
    const auto toneOnly = ParseRequestLine(R"({"tone":0})");
    ASSERT_TRUE(toneOnly);
    EXPECT_FALSE(toneOnly->Configuration);
    EXPECT_EQ(toneOnly->ToneHz, 0.0);

    // A null configuration is refused, although a status line writes null for an unknown form. The
    // last case, 7, is valid JSON but not an object.
    for (const char* bad :
         {R"({"config":4})", R"({"config":null})", R"({"tone":-5})", R"({"tone":"700"})", "7"})
        EXPECT_FALSE(ParseRequestLine(bad)) << bad;
}

TEST(StatusChannel, SplitterJoinsPiecesAndDropsOversizedLinesWhole) {
    // Lines may hold up to 8 bytes here, the line break not counted. An unfinished line is kept
    // between calls, so "abc" and "de" come out as one line.
    LineSplitter lines(8);
    EXPECT_TRUE(lines.Add("abc").empty());
    EXPECT_EQ(lines.Add("de\nfg\n"), (std::vector<std::string>{"abcde", "fg"}));
    // Nine bytes before the line break: dropped up to its end, counted once, the next line intact.
    EXPECT_TRUE(lines.Add("123456").empty());
    EXPECT_EQ(lines.Add("789\nok\n"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(lines.Oversized(), 1u);
    // The twenty bytes are dropped up to the first line break and counted once more. The second
    // break then ends an empty line, which is returned, not skipped.
    EXPECT_EQ(lines.Add(std::string(20, 'x') + "\n\n"), (std::vector<std::string>{""}));
    EXPECT_EQ(lines.Oversized(), 2u);
}

TEST(StatusChannel, StatusSocketLiesBesideTheCharacterSocket) {
    // A name ending in .sock gets "status" placed before that ending; a name without it, as below,
    // has ".status" appended.
    EXPECT_EQ(StatusSocketPath("/run/user/1000/caldrine/decoder.sock"),
              "/run/user/1000/caldrine/decoder.status.sock");
    EXPECT_EQ(StatusSocketPath("/tmp/x/chars"), "/tmp/x/chars.status");
}

} // namespace
