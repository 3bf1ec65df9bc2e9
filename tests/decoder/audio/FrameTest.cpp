// The frame grammar from configuration strings, the telemetry prior and the constrained frame search on
// element metrics of known keying.
#include "decoder/MorseCode.h"
#include "decoder/audio/FrameGrammar.h"
#include "decoder/audio/FrameSearch.h"

#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct GrammarCase {
    const char* Configuration;
    std::vector<int> FieldWidths; // empty: no fixed form
};

class FrameGrammarTest : public testing::TestWithParam<GrammarCase> {};

TEST_P(FrameGrammarTest, FollowsTheConfiguration) {
    const GrammarCase& c = GetParam();
    const std::optional<FrameGrammar> grammar = FrameGrammarOf(c.Configuration);
    if (c.FieldWidths.empty()) {
        EXPECT_FALSE(grammar.has_value());
        return;
    }
    ASSERT_TRUE(grammar.has_value());
    std::vector<int> widths;
    for (const FrameGrammar::Place& place : grammar->Places) {
        if (place.Digit == 0)
            widths.push_back(0);
        EXPECT_EQ(place.Field + 1, static_cast<int>(widths.size()));
        EXPECT_EQ(place.Digit, widths.back()++);
        EXPECT_EQ(place.Alphabet, "0123456789ABCDEF");
    }
    EXPECT_EQ(widths, c.FieldWidths);
}

INSTANTIATE_TEST_SUITE_P(Configurations, FrameGrammarTest,
                         testing::Values(GrammarCase{"4BR:TPUVNNNF", {3, 3, 3, 3, 4}},
                                         GrammarCase{"4br:_t_p_uvnnnf", {3, 3, 3, 3, 4}},
                                         GrammarCase{"4AR:TNN", {3}},
                                         GrammarCase{"4CR:TPUVNNFFB", {3, 3, 3, 3, 4, 4, 2}},
                                         GrammarCase{"4BP:TPUVNNNF", {}}, GrammarCase{"4AR:NNN", {}}));

TEST(FrameGrammarFormTest, RefusesWhatTheCodecRefusesAndChecksFrames) {
    EXPECT_THROW(FrameGrammarOf("4BR:TPUV"), EUlvaneConfigStringError);
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    EXPECT_TRUE(grammar.Fits("1A23FF1900C81F40"));
    EXPECT_FALSE(grammar.Fits("1A23FF1900C81F4"));
    EXPECT_FALSE(grammar.Fits("1A23FF1900C81F40A"));
    EXPECT_FALSE(grammar.Fits("1A23FF19G0C81F40"));
    EXPECT_FALSE(grammar.Fits("1a23ff1900c81f40")); // the decoder gives capitals only
}

double PriorOf(const PlaceChoices& choices, std::size_t place, char c) {
    for (const auto& [character, prior] : choices[place])
        if (character == c)
            return prior;
    ADD_FAILURE() << c << " is not allowed at place " << place;
    return 0.0;
}

TEST(TelemetryPriorTest, FavoursTheLeadingDigitsOfTheFrameBefore) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const PlaceChoices none = TelemetryPrior(grammar, "");
    const PlaceChoices prior = TelemetryPrior(grammar, "1A23FF1900C81F40");
    ASSERT_EQ(prior.size(), 16U);
    for (std::size_t place = 0; place < 16; ++place) {
        EXPECT_EQ(prior[place].size(), 16U);
        EXPECT_EQ(PriorOf(none, place, '7'), 0.0);
    }
    // Field 1 is "1A2": its lead favoured, the next values less, the second digit a little, the last not.
    EXPECT_GT(PriorOf(prior, 0, '1'), PriorOf(prior, 0, '2'));
    EXPECT_GT(PriorOf(prior, 0, '2'), 0.0);
    EXPECT_EQ(PriorOf(prior, 0, '0'), PriorOf(prior, 0, '2'));
    EXPECT_EQ(PriorOf(prior, 0, '5'), 0.0);
    EXPECT_GT(PriorOf(prior, 1, 'A'), 0.0);
    EXPECT_EQ(PriorOf(prior, 1, 'B'), 0.0);
    EXPECT_EQ(PriorOf(prior, 2, '2'), 0.0);
    EXPECT_GT(PriorOf(prior, 3, '3'), 0.0); // field 2 "3FF" leads at place 4
    EXPECT_EQ(PriorOf(prior, 15, '0'), 0.0);
    // A previous frame that does not fit gives no prior.
    EXPECT_EQ(PriorOf(TelemetryPrior(grammar, "1A23FF1900C81F4-"), 0, '1'), 0.0);
}

// Metrics of keyed text: every sample of an element counts `strength` for key-down and against it for
// key-up, as the log-likelihood ratio of a steady signal does.
constexpr int Dot = 10;
constexpr double Strength = 0.4;
constexpr double NoPruning = -1e9;

struct Keying {
    std::vector<bool> Down;
    std::vector<int> Starts; // of each character
};

Keying Key(const std::string& text, int lead) {
    Keying keying;
    keying.Down.assign(static_cast<std::size_t>(lead), false);
    for (const char c : text) {
        keying.Starts.push_back(static_cast<int>(keying.Down.size()));
        for (const char element : MorseCodeOf(c)) {
            keying.Down.insert(keying.Down.end(), static_cast<std::size_t>(element == '-' ? 3 * Dot : Dot),
                               true);
            keying.Down.insert(keying.Down.end(), Dot, false);
        }
        keying.Down.insert(keying.Down.end(), 2 * Dot, false);
    }
    keying.Down.insert(keying.Down.end(), 40 * Dot, false);
    return keying;
}

FrameTiming Timing() {
    FrameTiming timing;
    timing.DotTicks = Dot;
    timing.DashTicks = 3 * Dot;
    timing.GapTicks = 25;
    timing.WindowTicks = Dot;
    timing.LongGapTicks = 40;
    timing.DotJitterCost = timing.DashJitterCost = {0.7, 0.0, 0.7};
    timing.CharacterPenalty = 3.0;
    timing.OddGapPenalty = 6.0;
    timing.LongGapPenalty = 2.0;
    return timing;
}

FrameEvidence Evidence(const std::vector<bool>& down, int anchor) {
    FrameEvidence evidence;
    evidence.Anchor = anchor;
    const std::size_t size = down.size();
    std::vector<double> sum(size + 1, 0.0);
    for (std::size_t i = 0; i < size; ++i)
        sum[i + 1] = sum[i] + (down[i] ? Strength : -Strength);
    for (std::size_t i = 0; i < size; ++i) {
        evidence.Dot.push_back(i + Dot <= size ? sum[i + Dot] - sum[i] : -Strength * Dot);
        evidence.Dash.push_back(i + 3 * Dot <= size ? sum[i + 3 * Dot] - sum[i] : -Strength * 3 * Dot);
    }
    evidence.Free.assign(size, NoPruning);
    return evidence;
}

// The opening delimiter's arrival: its last element's end and the character gap's least part.
int AnchorOf(const Keying& keying) {
    return keying.Starts[0] + 13 * Dot + Timing().GapTicks;
}

// Sets the samples from `from` for `length` samples to key-up, or to no evidence at all.
void Erase(FrameEvidence& evidence, std::vector<bool>& down, int from, int length, bool silent) {
    for (int i = from; i < from + length; ++i)
        down[static_cast<std::size_t>(i)] = false;
    evidence = Evidence(down, evidence.Anchor);
    if (!silent)
        return;
    for (int i = std::max(0, from - 3 * Dot); i < from + length; ++i)
        evidence.Dot[static_cast<std::size_t>(i)] = evidence.Dash[static_cast<std::size_t>(i)] = 0.0;
}

const std::string Frame = "1A23FF1900C81F40";

TEST(FrameSearchTest, ReadsAFrameThatTheAudioShowsWithWideMargins) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/" + Frame + "/", 50);
    FrameSearch search;
    const FrameReading reading =
        search.Read(Evidence(keying.Down, AnchorOf(keying)), Timing(), TelemetryPrior(grammar, ""));
    ASSERT_TRUE(reading.Found);
    EXPECT_EQ(reading.Text, Frame + "/");
    ASSERT_EQ(reading.Margins.size(), Frame.size());
    for (const double margin : reading.Margins)
        EXPECT_GT(margin, 3.0);
    EXPECT_EQ(reading.Starts[1], keying.Starts[2]);
    EXPECT_EQ(reading.Starts.back(), keying.Starts.back());
}

TEST(FrameSearchTest, ALostElementCannotLeaveTheGrammar) {
    // "5" loses its last dot: alone it reads as "H", which no frame holds; the frame can only be "5".
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const std::string frame = "15A39A24C2A41FF5";
    Keying keying = Key("/" + frame + "/", 50);
    FrameEvidence evidence = Evidence(keying.Down, AnchorOf(keying));
    Erase(evidence, keying.Down, keying.Starts[2] + 8 * Dot, Dot, false);
    FrameSearch search;
    const FrameReading reading = search.Read(evidence, Timing(), TelemetryPrior(grammar, ""));
    ASSERT_TRUE(reading.Found);
    EXPECT_EQ(reading.Text, frame + "/");
}

TEST(FrameSearchTest, ACharacterWithoutEvidenceHasNoMarginAndThePriorOnlyLeansOnIt) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    Keying keying = Key("/" + Frame + "/", 50);
    FrameEvidence evidence = Evidence(keying.Down, AnchorOf(keying));
    // Place 3 (the "3" of field 2, ...--) is not heard at all.
    Erase(evidence, keying.Down, keying.Starts[4], 13 * Dot, true);
    FrameSearch search;
    const FrameReading plain = search.Read(evidence, Timing(), TelemetryPrior(grammar, ""));
    ASSERT_TRUE(plain.Found);
    EXPECT_LT(plain.Margins[3], 3.0);
    EXPECT_EQ(plain.Text.substr(4), Frame.substr(4) + "/");
    // The frame before had a "3" there: the guess leans to it, yet stays doubtful.
    const FrameReading leaning = search.Read(evidence, Timing(), TelemetryPrior(grammar, "1A23FF1900C81F40"));
    EXPECT_EQ(leaning.Text[3], '3');
    EXPECT_LT(leaning.Margins[3], 3.0);
}

TEST(FrameSearchTest, AChangeThatTheAudioShowsBeatsThePrior) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const std::string changed = "2B23FF1900C81F40";
    const Keying keying = Key("/" + changed + "/", 50);
    FrameSearch search;
    const FrameReading reading =
        search.Read(Evidence(keying.Down, AnchorOf(keying)), Timing(), TelemetryPrior(grammar, Frame));
    EXPECT_EQ(reading.Text, changed + "/");
    EXPECT_GT(reading.Margins[0], 3.0);
    EXPECT_GT(reading.Margins[1], 3.0);
}

TEST(FrameSearchTest, AFrameTooShortForTheAudioIsNotFound) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/1A2/", 50);
    FrameEvidence evidence = Evidence(keying.Down, AnchorOf(keying));
    evidence.Dot.resize(static_cast<std::size_t>(keying.Starts.back() + 20 * Dot));
    evidence.Dash.resize(evidence.Dot.size());
    evidence.Free.resize(evidence.Dot.size());
    FrameSearch search;
    EXPECT_FALSE(search.Read(evidence, Timing(), TelemetryPrior(grammar, "")).Found);
}

TEST(FrameSearchTest, FarBehindTheFreeSearchIsPruned) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/" + Frame + "/", 50);
    FrameEvidence evidence = Evidence(keying.Down, AnchorOf(keying));
    evidence.Free.assign(evidence.Dot.size(), 1e6);
    FrameSearch search;
    EXPECT_FALSE(search.Read(evidence, Timing(), TelemetryPrior(grammar, "")).Found);
}

} // namespace
