// The frame grammar from configuration strings, the telemetry prior and the constrained frame search on
// element metrics of known keying.
#include "decoder/MorseCode.h"
#include "decoder/audio/FrameGrammar.h"
#include "decoder/audio/FrameReader.h"
#include "decoder/audio/FrameSearch.h"

#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>

#include <cstdio>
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

PlaceChoices PriorAfter(const FrameGrammar& grammar, const std::vector<std::string>& frames) {
    TelemetryHistory history(grammar);
    for (const std::string& frame : frames)
        history.Add(frame);
    return history.Prior();
}

TEST(TelemetryPriorTest, ExpectsEachFieldNearItsTrend) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const PlaceChoices none = PriorAfter(grammar, {});
    ASSERT_EQ(none.size(), 16U);
    for (std::size_t place = 0; place < 16; ++place) {
        EXPECT_EQ(none[place].size(), 16U);
        EXPECT_EQ(PriorOf(none, place, '7'), 0.0);
    }
    // Field 2 falls by 7 a frame (39A, 393, 38C): 385 is expected next. Field 4 stays at 2A4.
    const PlaceChoices prior =
        PriorAfter(grammar, {"15A39A24C2A41FF5", "15B3932452A41FF0", "15C38C2442A41FEB"});
    EXPECT_GT(PriorOf(prior, 3, '3'), 1.0);
    EXPECT_LT(PriorOf(prior, 3, '4'), 0.0);
    EXPECT_GT(PriorOf(prior, 4, '8'), PriorOf(prior, 4, '7'));
    EXPECT_GT(PriorOf(prior, 5, '5'), PriorOf(prior, 5, '3'));
    EXPECT_GT(PriorOf(prior, 5, '3'), PriorOf(prior, 5, 'C'));
    EXPECT_GT(PriorOf(prior, 11, '4'), PriorOf(prior, 11, '6'));
    // Weak: the likeliest digit and the least likely stay within the swing that a reader still doubts.
    for (const auto& place : prior) {
        double low = 0.0, high = 0.0;
        for (const auto& [c, value] : place) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
        EXPECT_LE(high - low, MaxPriorSwing + 1e-9);
    }
}

TEST(TelemetryPriorTest, ADoubtfulFieldIsNotLearnedAndItsExpectationWidens) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const PlaceChoices seen = PriorAfter(grammar, {"15A39A24C2A41FF5", "15A39A24C2A41FF5"});
    const PlaceChoices missed =
        PriorAfter(grammar, {"15A39A24C2A41FF5", "15A39A24C2A41FF5", "1-A39A24C2A41FF5"});
    EXPECT_GT(PriorOf(seen, 2, 'A'), PriorOf(missed, 2, 'A'));
    EXPECT_GT(PriorOf(missed, 2, 'A'), 0.0);
    EXPECT_EQ(PriorOf(seen, 3, '3'), PriorOf(missed, 3, '3')); // the other fields were read
    // A frame of another width tells nothing.
    EXPECT_EQ(PriorOf(PriorAfter(grammar, {"15A39A24C2A41FF"}), 0, '1'), 0.0);
}

TEST(TelemetryPriorTest, AFormOfAWidthAloneKnowsNoField) {
    // Its places are no fields of one digit each: a low digit that wraps would look like a jump.
    const FrameGrammar grammar = FrameGrammarOfWidth(16);
    EXPECT_TRUE(grammar.Configuration.empty());
    EXPECT_TRUE(grammar.Fits("15A39A24C2A41FF5"));
    const PlaceChoices prior = PriorAfter(grammar, {"15A39A24C2A41FF5", "15B3932452A41FF0"});
    ASSERT_EQ(prior.size(), 16U);
    for (std::size_t place = 0; place < 16; ++place)
        EXPECT_EQ(PriorOf(prior, place, '0'), 0.0) << place;
    TelemetryHistory history(grammar);
    history.Add("15A39A24C2A41FF5");
    history.Add("15B3932452A41FF0");
    EXPECT_TRUE(history.Unexpected("E5C38C2442A41FEB").empty());
}

std::vector<std::size_t> Places(std::size_t first, std::size_t count) {
    std::vector<std::size_t> places(count);
    for (std::size_t i = 0; i < count; ++i)
        places[i] = first + i;
    return places;
}

TEST(TelemetryPriorTest, AFieldFarOffItsTrendIsUnexpectedUntilItReadsAlikeTwice) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    // Field 1 rises by one a frame, field 2 falls by 7 and field 5 by 5; next: 15D 385 243 2A4 1FE6.
    const std::vector<std::string> before = {"15A39A24C2A41FF5", "15B3932452A41FF0", "15C38C2442A41FEB"};
    const struct {
        const char* Frame;
        std::vector<std::size_t> Unexpected;
    } cases[] = {
        {"15D3852432A41FE6", {}},            // on every trend
        {"15E3832432A41FE3", {}},            // within the spreads
        {"14D3852432A41FE6", Places(0, 3)},  // a leading digit misread: 256 counts
        {"15D3852432A42FE6", Places(12, 4)}, // 4096 counts
        {"15D3852432A41FB6", Places(12, 4)}, // 48 counts against changes of 5
        {"15D3852432A41F-6", {}},            // a doubtful place says nothing of its field
        {"15D3852432A41FE", {}},             // nor a frame of another width
    };
    for (const auto& c : cases) {
        TelemetryHistory history(grammar);
        for (const std::string& frame : before)
            history.Add(frame);
        EXPECT_EQ(history.Unexpected(c.Frame), c.Unexpected) << c.Frame;
    }
    // A field that really jumped reads alike in the next frame, and is taken then.
    TelemetryHistory history(grammar);
    for (const std::string& frame : before)
        history.Add(frame);
    EXPECT_EQ(history.Unexpected("15D3852432A42FE6"), Places(12, 4));
    history.Add("15D3852432A4----");
    EXPECT_TRUE(history.Unexpected("15E37E2422A42FE1").empty());
    // A misread field once is still unexpected after a frame that was read as expected.
    history.Add("15E37E2422A42FE1");
    EXPECT_EQ(history.Unexpected("15F3772412A40FDC"), Places(12, 4));
}

TEST(TelemetryPriorTest, AFieldThatStartsToMoveFastIsTakenOnceTwoFramesAgreeOnItsNewRate) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    TelemetryHistory history(grammar);
    // On the ground the pressure (field 2) stands at 0x39A; then it falls by 40 counts a frame, as a
    // practice flight sped up six times does at launch.
    for (int frame = 0; frame < 4; ++frame)
        history.Add("15A39A24C2A41FF5");
    std::vector<int> marked;
    for (int frame = 1; frame <= 12; ++frame) {
        char text[17];
        std::snprintf(text, sizeof(text), "15A%03X24C2A41FF5", 0x39A - 40 * frame);
        std::string read = text;
        const std::vector<std::size_t> unexpected = history.Unexpected(read);
        if (!unexpected.empty()) {
            marked.push_back(frame);
            for (const std::size_t place : unexpected)
                read[place] = DoubtfulMark;
        }
        history.Add(read);
    }
    EXPECT_EQ(marked, std::vector<int>{1}); // the first frame that moved; every later one is taken
}

TEST(TelemetryPriorTest, AFieldThatVariesMoreThanOnTheGroundIsTakenAfterAFrameOrTwo) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    TelemetryHistory history(grammar);
    for (int frame = 0; frame < 10; ++frame)
        history.Add("15A39A24C2A41FF5");
    // Aloft the humidity (field 3) swings by up to 130 counts a frame, as through a cloud layer of a
    // practice flight at six times real speed.
    const int humidity[] = {0x1C2, 0x214, 0x1D2, 0x14C, 0x1A0, 0x130,
                            0x190, 0x120, 0x170, 0x110, 0x160, 0x100};
    int marked = 0;
    for (const int value : humidity) {
        char text[17];
        std::snprintf(text, sizeof(text), "15A39A%03X2A41FF5", value);
        std::string read = text;
        const std::vector<std::size_t> unexpected = history.Unexpected(read);
        marked += unexpected.empty() ? 0 : 1;
        for (const std::size_t place : unexpected)
            read[place] = DoubtfulMark;
        history.Add(read);
    }
    EXPECT_LE(marked, 3);
    // A digit misread by thousands of counts is still unexpected after that.
    EXPECT_EQ(history.Unexpected("15A39A1002A42FF5"), Places(12, 4));
}

// Metrics of keyed text: every sample of an element counts `strength` for key-down and against it for
// key-up, as the log-likelihood ratio of a steady signal does.
constexpr int Dot = 10;
constexpr double Strength = 0.4;
constexpr double NoPruning = -1e9;

struct Keying {
    std::vector<bool> Down;
    std::vector<int> Starts; // of each character
    // Above what the free search's best reading scores by each sample.
    std::vector<double> Free;
};

// `lost`: the place of a character that is keyed as silence (a deep fade), with no score either.
Keying Key(const std::string& text, int lead, int lost = -1) {
    Keying keying;
    keying.Down.assign(static_cast<std::size_t>(lead), false);
    for (const char c : text) {
        keying.Starts.push_back(static_cast<int>(keying.Down.size()));
        const bool heard = static_cast<int>(keying.Starts.size()) != lost + 1;
        for (const char element : MorseCodeOf(c)) {
            keying.Down.insert(keying.Down.end(), static_cast<std::size_t>(element == '-' ? 3 * Dot : Dot),
                               heard);
            keying.Down.insert(keying.Down.end(), Dot, false);
        }
        keying.Down.insert(keying.Down.end(), 2 * Dot, false);
    }
    keying.Down.insert(keying.Down.end(), 40 * Dot, false);
    // No reading scores more by any sample than all key-down time so far, less the characters begun.
    keying.Free.assign(keying.Down.size(), 0.0);
    double free = 0.0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < keying.Down.size(); ++i) {
        keying.Free[i] = free;
        free += keying.Down[i] ? Strength : 0.0;
        for (; next < text.size() && keying.Starts[next] <= static_cast<int>(i); ++next)
            if (!MorseCodeOf(text[next]).empty() && static_cast<int>(next) != lost)
                free -= 3.0;
    }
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

// The free search's scores relative to the anchor.
std::vector<double> FreeFrom(const Keying& keying, std::size_t from, std::size_t to) {
    std::vector<double> free(keying.Free.begin() + static_cast<std::ptrdiff_t>(from),
                             keying.Free.begin() + static_cast<std::ptrdiff_t>(to));
    for (double& score : free)
        score -= keying.Free[from];
    return free;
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

FrameEvidence EvidenceOf(const Keying& keying) {
    FrameEvidence evidence = Evidence(keying.Down, AnchorOf(keying));
    evidence.Free = keying.Free;
    for (double& score : evidence.Free)
        score -= keying.Free[static_cast<std::size_t>(AnchorOf(keying))];
    return evidence;
}

const std::string Frame = "1A23FF1900C81F40";

TEST(FrameSearchTest, ReadsAFrameThatTheAudioShowsWithWideMargins) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/" + Frame + "/", 50);
    FrameSearch search;
    const FrameReading reading = search.Read(EvidenceOf(keying), Timing(), PriorAfter(grammar, {}));
    ASSERT_TRUE(reading.Found);
    EXPECT_EQ(reading.Text, Frame + "/");
    ASSERT_EQ(reading.Margins.size(), Frame.size());
    for (const double margin : reading.Margins)
        EXPECT_GT(margin, DoubtMargin);
    EXPECT_NEAR(static_cast<double>(reading.Starts[1]), keying.Starts[2], 1.0);
    EXPECT_NEAR(static_cast<double>(reading.Starts.back()), keying.Starts.back(), 1.0);
}

TEST(FrameSearchTest, ALostElementCannotLeaveTheGrammar) {
    // "5" loses its last dot: alone it reads as "H", which no frame holds; the frame can only be "5".
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const std::string frame = "15A39A24C2A41FF5";
    Keying keying = Key("/" + frame + "/", 50);
    std::fill_n(keying.Down.begin() + keying.Starts[2] + 8 * Dot, Dot, false);
    const FrameEvidence evidence = EvidenceOf(keying);
    FrameSearch search;
    const FrameReading reading = search.Read(evidence, Timing(), PriorAfter(grammar, {}));
    ASSERT_TRUE(reading.Found);
    EXPECT_EQ(reading.Text, frame + "/");
}

TEST(FrameSearchTest, ACharacterWithoutEvidenceHasNoMarginAndThePriorOnlyLeansOnIt) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    // Place 3 (the "3" of field 2, ...--) is not heard at all: no evidence either way.
    const Keying keying = Key("/" + Frame + "/", 50, 4);
    FrameEvidence evidence = EvidenceOf(keying);
    for (auto i = static_cast<std::size_t>(keying.Starts[4] - 3 * Dot);
         i < static_cast<std::size_t>(keying.Starts[5]); ++i)
        evidence.Dot[i] = evidence.Dash[i] = 0.0;
    FrameSearch search;
    const FrameReading plain = search.Read(evidence, Timing(), PriorAfter(grammar, {}));
    ASSERT_TRUE(plain.Found);
    EXPECT_LT(plain.Margins[3], DoubtMargin);
    EXPECT_EQ(plain.Text.substr(4), Frame.substr(4) + "/");
    // The frame before had a "3" there: the guess leans to it, yet stays doubtful.
    const FrameReading leaning = search.Read(evidence, Timing(), PriorAfter(grammar, {Frame, Frame}));
    EXPECT_EQ(leaning.Text[3], '3');
    EXPECT_LT(leaning.Margins[3], DoubtMargin);
}

TEST(FrameSearchTest, AChangeThatTheAudioShowsBeatsThePrior) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const std::string changed = "2B23FF1900C81F40";
    const Keying keying = Key("/" + changed + "/", 50);
    FrameSearch search;
    const FrameReading reading =
        search.Read(EvidenceOf(keying), Timing(), PriorAfter(grammar, {Frame, Frame}));
    EXPECT_EQ(reading.Text, changed + "/");
    EXPECT_GT(reading.Margins[0], DoubtMargin);
    EXPECT_GT(reading.Margins[1], DoubtMargin);
}

TEST(FrameSearchTest, AFrameTooShortForTheAudioIsNotFound) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/1A2/", 50);
    FrameEvidence evidence = EvidenceOf(keying);
    evidence.Dot.resize(static_cast<std::size_t>(keying.Starts.back() + 20 * Dot));
    evidence.Dash.resize(evidence.Dot.size());
    evidence.Free.resize(evidence.Dot.size());
    FrameSearch search;
    EXPECT_FALSE(search.Read(evidence, Timing(), PriorAfter(grammar, {})).Found);
}

TEST(FrameSearchTest, FarBehindTheFreeSearchIsPruned) {
    const FrameGrammar grammar = *FrameGrammarOf("4BR:TPUVNNNF");
    const Keying keying = Key("/" + Frame + "/", 50);
    FrameEvidence evidence = EvidenceOf(keying);
    evidence.Free.assign(evidence.Dot.size(), 1e6);
    FrameSearch search;
    EXPECT_FALSE(search.Read(evidence, Timing(), PriorAfter(grammar, {})).Found);
}

// The sequence decoder's view of keyed audio, for the frame reader: the metrics above, and as the free
// search's score the keyed text's own.
class KeyedFrameAudio : public FrameAudio {
public:
    explicit KeyedFrameAudio(const std::string& text, int lost = -1)
        : Text(text), Lost(lost), Keyed(Key(text, 50, lost)) {}

    FrameTiming Timing() const override { return ::Timing(); }
    FrameEvidence Evidence(std::int64_t anchor, std::int64_t until) const override {
        std::vector<bool> down(Keyed.Down.begin() + anchor, Keyed.Down.begin() + until);
        FrameEvidence evidence = ::Evidence(down, 0);
        evidence.Origin = anchor;
        evidence.Anchor = anchor;
        evidence.Free = FreeFrom(Keyed, static_cast<std::size_t>(anchor), static_cast<std::size_t>(until));
        for (std::size_t i = 1; i < evidence.Free.size(); ++i)
            evidence.Free[i] += FreeGain;
        if (Lost >= 0) // not heard at all: no evidence either way
            for (std::int64_t i = Keyed.Starts[static_cast<std::size_t>(Lost)] - 3 * Dot;
                 i < Keyed.Starts[static_cast<std::size_t>(Lost) + 1]; ++i)
                if (i >= anchor && i < until)
                    evidence.Dot[static_cast<std::size_t>(i - anchor)] =
                        evidence.Dash[static_cast<std::size_t>(i - anchor)] = 0.0;
        return evidence;
    }

    std::int64_t ArrivalOf(std::size_t k) const {
        int units = -1;
        for (const char element : MorseCodeOf(Text[k]))
            units += element == '-' ? 4 : 2;
        return Keyed.Starts[k] + units * Dot + ::Timing().GapTicks;
    }

    // The characters as a decoder decided them: `decided` in place of the keyed text, blanks for word gaps.
    std::string Feed(FrameReader& reader, const std::string& decided) const {
        std::string out;
        for (std::size_t k = 0; k < Text.size(); ++k) {
            if (Text[k] == ' ')
                continue;
            HeardCharacter character;
            character.Character = decided[k];
            character.WordGapBefore = k > 0 && Text[k - 1] == ' ';
            character.Admitted = true;
            character.Start = Keyed.Starts[k];
            character.Arrival = ArrivalOf(k);
            // As the decoder does, a frame held too long is read before the next character is taken.
            out += reader.Poll(character.Start, character.Start + 30 * Dot, *this);
            out += reader.Take(character, character.Arrival + 30 * Dot, *this);
        }
        return out + reader.Finish();
    }

    std::string Text;
    int Lost;
    Keying Keyed;
    double FreeGain = 0.0; // how much better the free search explains everything after the anchor
};

TEST(FrameReaderTest, WithoutAConfigurationEveryCharacterPassesAtOnce) {
    const KeyedFrameAudio audio("/1A23FF1900C81F40/ /HELLO/");
    FrameReader reader;
    EXPECT_EQ(audio.Feed(reader, audio.Text), audio.Text);
    EXPECT_FALSE(reader.Grammar().has_value());
}

TEST(FrameReaderTest, LearnsTheFormFromTwoBroadcastsAlike) {
    const KeyedFrameAudio once("/4BR:_T_P_UVNNNF/ /4AR:TNN/ /4BR:TPUVNNNF/");
    FrameReader reader;
    EXPECT_EQ(once.Feed(reader, once.Text), once.Text);
    EXPECT_FALSE(reader.Grammar().has_value());
    const KeyedFrameAudio twice("/4BR:_T_P_UVNNNF/ /4BR:_T_P_UVNNNF/");
    twice.Feed(reader, twice.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 16U);
    // A configuration that the user gave stays.
    FrameReader given;
    given.Configure("4AR:TNN");
    twice.Feed(given, twice.Text);
    EXPECT_EQ(given.Grammar()->Width(), 3U);
}

TEST(FrameReaderTest, AGarbledBroadcastBetweenTwoAlikeChangesNothing) {
    const KeyedFrameAudio audio("/4BR:_T_P_UVNNNF/ /4BR:_T_P_UVNNN/ /4BR:_T_P_UVNNNF/");
    FrameReader reader;
    EXPECT_EQ(audio.Feed(reader, audio.Text), audio.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 16U);
}

TEST(FrameReaderTest, TheFrameThatConfirmsOneBroadcastIsReadWhole) {
    const KeyedFrameAudio audio("/4BR:_T_P_UVNNNF/ /15A39A24C2A41FF5/");
    std::string decided = audio.Text;
    decided[20] = 'H'; // the "5" heard without its last dot
    FrameReader reader;
    EXPECT_EQ(audio.Feed(reader, decided), audio.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Counts().Repaired, 1U);
}

TEST(FrameReaderTest, AFormThatNoFrameConfirmsIsDropped) {
    // A broadcast misread into another valid configuration, then frames of the real form: the misread
    // form marks each until enough of them have shown that it is not the sonde's.
    std::string text = "/4AR:TNN/ ";
    for (int k = 0; k < 5; ++k)
        text += "/1A23FF1900C81F4" + std::to_string(k) + "/ ";
    const KeyedFrameAudio audio(text);
    FrameReader reader;
    const std::string out = audio.Feed(reader, audio.Text);
    EXPECT_FALSE(reader.Grammar().has_value());
    EXPECT_NE(out.find("/1A-3FF1900C81F40/"), std::string::npos) << out;
    EXPECT_NE(out.find("/1A23FF1900C81F44/"), std::string::npos) << out;
}

TEST(FrameReaderTest, HoldsAFrameAndGivesItOutRepairedOrAsDecided) {
    const KeyedFrameAudio audio("/15A39A24C2A41FF5/ /16A39A24C2A41FF5/ /HELLO/ E");
    FrameReader reader;
    reader.Configure("4BR:TPUVNNNF");
    // The free search read the "5" of the first frame as "H" (a lost dot); the grammar allows no "H".
    std::string decided = audio.Text;
    decided[2] = 'H';
    EXPECT_EQ(audio.Feed(reader, decided), audio.Text);
    EXPECT_EQ(reader.Counts().Read, 2U);
    EXPECT_EQ(reader.Counts().Repaired, 1U);
    EXPECT_EQ(reader.Counts().Left, 1U); // "HELLO" is no frame: it goes out as decided
}

TEST(FrameReaderTest, MarksWhatTheAudioDoesNotShow) {
    const KeyedFrameAudio audio("/1A23FF1900C81F40/", 4); // the "3" is lost in a deep fade
    std::string decided = audio.Text;
    decided[4] = 'E';
    FrameReader reader;
    reader.Configure("4BR:TPUVNNNF");
    const std::string out = audio.Feed(reader, decided);
    EXPECT_EQ(out.substr(0, 4), "/1A2");
    EXPECT_EQ(out[4], DoubtfulMark);
    EXPECT_EQ(out.substr(5), "FF1900C81F40/");
    EXPECT_EQ(reader.Counts().Marked, 1U);
}

TEST(FrameReaderTest, AFrameLeftAsDecidedHandsItsClosingDelimiterOn) {
    // Noise took the word gap and the opening delimiter after some text: its closing one opens the frame.
    const KeyedFrameAudio audio("/HELLOTHERE/15A39A24C2A41FF5/");
    std::string decided = audio.Text;
    decided[13] = 'H';
    FrameReader reader;
    reader.Configure("4BR:TPUVNNNF");
    EXPECT_EQ(audio.Feed(reader, decided), audio.Text);
    EXPECT_EQ(reader.Counts().Left, 1U);
    EXPECT_EQ(reader.Counts().Repaired, 1U);
}

TEST(FrameReaderTest, AFrameNotReadStillCountsForTheTrends) {
    // Field 2 falls by 10 a frame; the tenth frame is heard as nothing like a frame.
    std::string keyed, decided, last;
    for (int k = 0; k <= 10; ++k) {
        char frame[24];
        std::snprintf(frame, sizeof(frame), "/15A%03X24C2A41FF5/ ", 0x3A0 - 10 * k);
        keyed += frame;
        decided += k == 9 ? "/TTTTTTTTTTTTTTTT/ " : frame;
        last = frame;
    }
    const KeyedFrameAudio audio(keyed);
    FrameReader reader;
    reader.Configure("4BR:TPUVNNNF");
    // The last frame lies two frames' change from the one before it that was read: on the trend.
    EXPECT_NE(audio.Feed(reader, decided).find(last.substr(0, 18)), std::string::npos);
}

// Whether the program would take a frame from the text: the first 16 characters after any delimiter,
// blanks left out, all hexadecimal.
bool TakenAsValid(const std::string& out, const std::string& frame) {
    std::string text;
    for (const char c : out)
        if (c != ' ')
            text += c;
    for (std::size_t open = text.find('/'); open != std::string::npos; open = text.find('/', open + 1)) {
        const std::string taken = text.substr(open + 1, frame.size());
        if (taken.size() == frame.size() && taken.find_first_not_of("0123456789ABCDEF") == std::string::npos)
            return true;
    }
    return false;
}

// Frames whose length or keying says something went wrong: the program must not take them as valid.
struct DoubtCase {
    std::string Name;
    std::string Keyed;   // with blanks where the keyer (or a dropout) left a long gap
    std::string Decided; // as the free search decided it, blanks left out
    double FreeGain = 0.0;
};

void PrintTo(const DoubtCase& row, std::ostream* out) {
    *out << row.Name;
}

class FrameDoubtTest : public testing::TestWithParam<DoubtCase> {};

TEST_P(FrameDoubtTest, GoesOutMarked) {
    KeyedFrameAudio audio(GetParam().Keyed);
    audio.FreeGain = GetParam().FreeGain;
    FrameReader reader;
    reader.Configure("4BR:TPUVNNNF");
    std::string decided = GetParam().Decided;
    for (std::size_t k = 0; k < audio.Text.size(); ++k)
        if (audio.Text[k] == ' ')
            decided.insert(k, 1, ' ');
    const std::string out = audio.Feed(reader, decided);
    EXPECT_FALSE(TakenAsValid(out, Frame)) << out;
    EXPECT_NE(out.find(DoubtfulMark), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDoubtTest,
    testing::Values(
        // A digit too many: the program would take the first 16 and every field after it would shift.
        DoubtCase{"OneDigitTooMany", "/1A23FF19500C81F40/", "/1A23FF19500C81F40/"},
        // A dropout swallowed a digit; 16 places can be filled only by inventing one in the silence.
        DoubtCase{"DigitLostInADropout", "/1A23FF19     0C81F40/", "/1A23FF190C81F40/"},
        // A gap the sonde never keys inside a frame, all 16 digits decided around it.
        DoubtCase{"CutByAGap", "/1A23FF19     00C81F40/", "/1A23FF1900C81F40/"},
        // The same, and the free search explains the audio far better than the frame's form: the two agree
        // on every character, yet the pause still means something keyed there may be missing.
        DoubtCase{"CutByAGapAndScoredApart", "/1A23FF19     00C81F40/", "/1A23FF1900C81F40/", 40.0},
        // The opening delimiter read as a digit: nothing holds the frame, and a digit too many leads it.
        DoubtCase{"OpeningDelimiterMisread", "/HELLO/ /1A23FF1900C81F40/", "/HELLO/E1A23FF1900C81F40/"},
        // A gap far longer than any frame's keying: what was held goes out, and the rest follows it.
        DoubtCase{"LongerThanAnyFrame", "/1A23FF19" + std::string(150, ' ') + "00C81F40/",
                  "/1A23FF1900C81F40/"}),
    [](const testing::TestParamInfo<DoubtCase>& test) { return test.param.Name; });

TEST(FrameReaderTest, LearnsTheFormFromOneBroadcastConfirmedByItsFrames) {
    const KeyedFrameAudio audio("/4BR:_T_P_UVNNNF/ /1A23FF1900C81F40/ /1A33FE1910C81F3F/ /1A43FD1920C81F3E/");
    FrameReader reader;
    audio.Feed(reader, audio.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 16U);
    // Frames of another length confirm nothing.
    const KeyedFrameAudio other("/4AR:TNN/ /1A23FF1900C81F40/ /1A33FE1910C81F3F/ /1A43FD1920C81F3E/");
    FrameReader unconfirmed;
    other.Feed(unconfirmed, other.Text);
    EXPECT_FALSE(unconfirmed.Grammar().has_value());
    // A form once learned stays through a garbled broadcast, and gives way to another one confirmed.
    const KeyedFrameAudio garbled("/4BR:_T_P_UVNNN/ /1A53FC1930C81F3D/ /1A63FB1940C81F3C/");
    garbled.Feed(reader, garbled.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 16U);
    const KeyedFrameAudio changed("/4AR:TNN/ /1A2/ /1A3/ /1A4/");
    changed.Feed(reader, changed.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 3U);
}

TEST(FrameReaderTest, LearnsTheWidthFromFramesThatAgreeWhenNoBroadcastIsReadWhole) {
    const std::string frames = "/1A23FF1900C81F40/ /1A33FE1910C81F3F/ /1A43FD1920C81F3E/ ";
    const KeyedFrameAudio audio("/4BR:_T_P_UVNN/ " + frames + "/1A53FC1930C81F3D/");
    std::string decided = audio.Text;
    decided[decided.size() - 14] = 'H'; // the "5" heard without its last dot
    FrameReader reader;
    EXPECT_EQ(audio.Feed(reader, decided), audio.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Width(), 16U);
    EXPECT_EQ(reader.Counts().Repaired, 1U);
    // A broadcast read later gives the fields, once a frame of its width confirms it.
    const KeyedFrameAudio broadcast("/4BR:_T_P_UVNNNF/ /1A63FB1940C81F3C/");
    broadcast.Feed(reader, broadcast.Text);
    ASSERT_TRUE(reader.Grammar().has_value());
    EXPECT_EQ(reader.Grammar()->Configuration, FrameGrammarOf("4BR:TPUVNNNF")->Configuration);

    const struct {
        const char* Name;
        std::string Text;
    } unlearned[] = {
        {"widths disagree", "/1A23FF1900C81F40/ /1A33FE1910C81F3/ /1A43FD1920C81F3E/ /1A53FC1930C81F3D5/"},
        {"not only digits", "/1A23FF19G0C81F40/ /1A33FE19G0C81F3F/ /1A43FD19G0C81F3E/ /1A53FC19G0C81F3D/"},
        {"words of text", "/FACADE/ /FACADE/ /FACADE/ /FACADE/"},
    };
    for (const auto& c : unlearned) {
        const KeyedFrameAudio other(c.Text);
        FrameReader fresh;
        EXPECT_EQ(other.Feed(fresh, other.Text), other.Text) << c.Name;
        EXPECT_FALSE(fresh.Grammar().has_value()) << c.Name;
    }
    // Nor is the width learned over a configuration that the user gave.
    FrameReader given;
    given.Configure("4AR:TNN");
    audio.Feed(given, audio.Text);
    EXPECT_EQ(given.Grammar()->Width(), 3U);
}

TEST(FrameReaderTest, ABroadcastTheCodecRefusesIsReadWholeWhenTheAudioShowsEveryPlace) {
    const std::string text = "/4BR:_T_P_UVNNNF/ /1A23FF1900C81F40/ /1A33FE1910C81F3F/ /1A43FD1920C81F3E/ "
                             "/1A53FC1930C81F3D/ /1A63FB1940C81F3C/";
    // The "V" decided as "5"; keyed as long as it are an "F" and a "B", so not its length but only its
    // elements tell it from them.
    const std::size_t misread = 11;
    const struct {
        const char* Name;
        int Lost;
        std::string Configuration; // learned; empty: the width alone, from the frames
    } cases[] = {
        {"heard", -1, FrameGrammarOf("4BR:TPUVNNNF")->Configuration},
        {"not heard at all", static_cast<int>(misread), ""},
    };
    for (const auto& c : cases) {
        const KeyedFrameAudio audio(text, c.Lost);
        std::string decided = audio.Text;
        decided[misread] = '5';
        FrameReader reader;
        audio.Feed(reader, decided);
        ASSERT_TRUE(reader.Grammar().has_value()) << c.Name;
        EXPECT_EQ(reader.Grammar()->Width(), 16U) << c.Name;
        EXPECT_EQ(reader.Grammar()->Configuration, c.Configuration) << c.Name;
    }
}

} // namespace
