// The decoder link against a test double of the exchange library: frame assembly, times and failures.
#include "reception/UlvaneReceiver.h"
#include "tests/reception/ExchangeDouble.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Symbols = std::vector<std::int32_t>;

Symbols FromText(const std::string& text) {
    Symbols symbols;
    // Going through unsigned char keeps bytes above 127 positive; a negative one could pass for
    // the -1 of an empty buffer.
    for (char c : text)
        symbols.push_back(static_cast<unsigned char>(c));
    return symbols;
}

void Queue(const Symbols& symbols) {
    ExchangeDoubleQueue(symbols.data(), static_cast<std::int32_t>(symbols.size()));
}

struct Frame {
    std::string Text;
    // The clock at the poll that brought the opening delimiter, not the closing one.
    double Time;
};

// One poll: what the decoder holds, and what the poll must give back.
struct PollStep {
    Symbols Received;
    // What this poll alone brought, lead-in text and delimiters included, blanks and control
    // characters left out.
    std::string ReceivedText;
    std::vector<Frame> Frames;
    // Everything from the latest delimiter on, that delimiter included; empty until a first one
    // has arrived.
    std::string Pending;
};

struct AssemblyCase {
    std::string Name;
    std::vector<PollStep> Steps;
};

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before OpenLink, whose constructor calls the init export and fails on a zero.
        // It also clears symbols left by an earlier test, since the double's state outlives the
        // fixture.
        ExchangeDoubleReset(1);
        Template.SetConfigString("4BR:TPUVNNNF");
    }

    std::unique_ptr<TUlvaneReceiver> OpenLink() {
        auto receiver = std::make_unique<TUlvaneReceiver>(EXCHANGE_DOUBLE_PATH);
        // The lambda reads PollTime at each call, so a test moves the clock by changing the field.
        // It holds the fixture's address, so the receiver must not outlive the fixture.
        receiver->Clock = [this] { return PollTime; };
        return receiver;
    }

    TUlvaneResult Template;
    double PollTime = 100.0;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// contents.
void PrintTo(const AssemblyCase& row, std::ostream* out) {
    *out << row.Name;
}

class FrameAssemblyTest : public ReceiverTest, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(FrameAssemblyTest, CutsFramesAndStampsThem) {
    auto receiver = OpenLink();
    // The receiver and the list serve all steps of a case: pending text has to carry over from
    // poll to poll, while records of an earlier poll must be gone after the next.
    TUlvaneResultList records;
    std::string received;
    for (const PollStep& step : GetParam().Steps) {
        SCOPED_TRACE("poll at " + std::to_string(PollTime));
        Queue(step.Received);
        receiver->Poll(Template, records, received);
        EXPECT_EQ(received, step.ReceivedText);
        // Stops the test on a mismatch, because the loop below uses the record index on
        // step.Frames as well.
        ASSERT_EQ(records.size(), step.Frames.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i]->RawData, step.Frames[i].Text);
            EXPECT_EQ(records[i]->Time, step.Frames[i].Time);
        }
        EXPECT_EQ(receiver->GetPendingText(), step.Pending);
        EXPECT_EQ(ExchangeDoubleQueuedCount(), 0) << "a poll drains the decoder";
        // The first poll is at 100 and each later one a second on, which gives the times in the
        // table.
        PollTime += 1.0;
    }
}

// In the first case the poll at 100 cuts AB and CD and keeps "/E". The poll at 101 completes EF,
// still stamped 100, and its closing slash opens the next frame. GH arrives at 103 and is closed
// at 104, yet carries 101, the time of that slash. In the last case only a symbol's low byte
// counts: 32 + 256 vanishes as a blank, and 303, which is 47 + 256, acts as a slash.
INSTANTIATE_TEST_SUITE_P(
    Polls, FrameAssemblyTest,
    ::testing::Values(
        AssemblyCase{"FrameSpanningPollsKeepsTheTimeOfItsOpeningDelimiter",
                     {{FromText("xx/AB/CD/E"), "xx/AB/CD/E", {{"AB", 100}, {"CD", 100}}, "/E"},
                      {FromText("F/"), "F/", {{"EF", 100}}, "/"},
                      {{}, "", {}, "/"},
                      {FromText("GH"), "GH", {}, "/GH"},
                      {FromText("/"), "/", {{"GH", 101}}, "/"}}},
        AssemblyCase{"LeadInTextIsNeverDecoded",
                     {{FromText("ABC"), "ABC", {}, ""},
                      {FromText("D/E"), "D/E", {}, "/E"},
                      {FromText("/"), "/", {{"E", 101}}, "/"}}},
        AssemblyCase{
            "EmptyFramesGiveNoRecordButMoveTheFrameTime",
            {{FromText("/A/"), "/A/", {{"A", 100}}, "/"}, {FromText("//B///"), "//B///", {{"B", 101}}, "/"}}},
        AssemblyCase{
            "BlanksAndControlCharactersVanish",
            {{{'/', 'A', ' ', 'B', 13, 10, 0, 9, 'C', 32 + 256, 303, 'D'}, "/ABC/D", {{"ABC", 100}}, "/D"}}}),
    [](const auto& test) { return test.param.Name; });

TEST_F(ReceiverTest, DecodesEveryFrameUnderTheTemplateAndKeepsRejectedRawFrames) {
    auto receiver = OpenLink();
    // One configuration frame and two data frames, which differ only in the G that takes the place
    // of a hex digit in the first of them.
    Queue(FromText("/4BR:_T_P_UVNNNF/1A23FF19G0C81F40/1A23FF1900C81F40/"));
    TUlvaneResultList records;
    std::string received;
    receiver->Poll(Template, records, received);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->FrameKind, fkConfiguration);
    EXPECT_EQ(records[1]->FrameKind, fkData) << "a frame the codec rejects is still a data record";
    EXPECT_EQ(records[1]->RawData, "1A23FF19G0C81F40");
    // A rejected frame must carry the error value in all channels, so that no partly decoded
    // number is taken for a measurement.
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        EXPECT_TRUE(IsErrorValue(records[1]->Values[channel])) << "channel " << channel;
    EXPECT_EQ(records[2]->FrameKind, fkData);
    EXPECT_NEAR(records[2]->Values[2], 1138.669, 0.001);
    EXPECT_EQ(records[2]->Values[8], 8000.0);
    // The text is that of the received configuration frame, underscores included; SetUp gave the
    // template the same letters without them.
    EXPECT_EQ(records[2]->GetConfigString(), "4BR:_T_P_UVNNNF");
}

TEST_F(ReceiverTest, PollEmptiesTheListEvenWhenNothingArrives) {
    auto receiver = OpenLink();
    TUlvaneResultList records;
    // The old record and the old text are there so that a poll which leaves its outputs untouched
    // is noticed.
    records.push_back(std::make_unique<TUlvaneResult>());
    std::string received = "old";
    receiver->Poll(Template, records, received);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(received, "");
}

TEST_F(ReceiverTest, OpeningInitialisesWithOneAndDiscardsWhatCameBefore) {
    // Had these symbols survived the opening, the later "D/NEW/" would complete a second OLD and
    // the poll would give three records. With them discarded, the D is lead-in text and only NEW
    // is a frame.
    Queue(FromText("/OLD/OL"));
    auto receiver = OpenLink();
    EXPECT_EQ(ExchangeDoubleInitArgument(), 1);
    EXPECT_EQ(ExchangeDoubleQueuedCount(), 0);

    Queue(FromText("D/NEW/"));
    TUlvaneResultList records;
    std::string received;
    receiver->Poll(Template, records, received);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->RawData, "NEW");
}

TEST_F(ReceiverTest, FailsToConnectWhenTheInitExportAnswersZero) {
    // Replaces the answer of 1 that SetUp arranged, and so must precede the constructor.
    ExchangeDoubleReset(0);
    try {
        TUlvaneReceiver receiver(EXCHANGE_DOUBLE_PATH);
        FAIL() << "a zero from the init export must not open the link";
    } catch (const ECwGetError& error) {
        EXPECT_STREQ(error.what(), "Error connecting to CWGet");
    }
}

TEST(ReceiverOpeningTest, FailsWithoutTheLibraryOrAnExport) {
    // The first path fails at loading; the second loads, but has no _DxsoftGetSymFromRxBuffer to
    // look up.
    for (const std::string& path :
         {std::string("/nonexistent/libdxsoftex.so"), std::string(NO_SYMBOL_EXPORT_PATH)}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(TUlvaneReceiver receiver(path), ECwGetError);
        // RTLD_NOLOAD loads nothing and gives a handle only if the library is still resident, so
        // null shows that the failed constructor closed its handle.
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library must be released";
    }
}

} // namespace
