// Column headers, value texts, data-file lines and restoring a record from a saved row.
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// The defaults use a 12-hour clock, so both clock fields are set here; the separators stay at
// their defaults, a point and a colon.
TFormatSettings PointTwentyFourHour() {
    TFormatSettings settings;
    settings.TwelveHourClock = false;
    settings.HourLeadingZero = true;
    return settings;
}

class RecordTexts : public testing::Test {
protected:
    const ScopedFormatSettings Settings{PointTwentyFourHour()};

    static TUlvaneResult Configured(const std::string& config) {
        TUlvaneResult record;
        record.SetConfigString(config);
        return record;
    }

    // The values come from decoding the frame, so they hold full precision and are rounded only
    // when written. Time is set by hand, and the data line below relies on SetTelemetry leaving it
    // as it is.
    static TUlvaneResult WorkedExample(const std::string& config = "4BR:TPUVNNNF") {
        TUlvaneResult record = Configured(config);
        record.Time = 39784.6543210648;
        record.SetTelemetry("1A23FF1900C81F40");
        return record;
    }

    static Texts ValueTexts(const TUlvaneResult& record) {
        // The list starts with a stale entry so that a method which appends instead of replacing
        // the contents is caught.
        Texts texts{"stale"};
        record.GetValueStrings(texts);
        return texts;
    }
};

// The columns are the raw time, the clock time, one text for each channel in use, and the frame as
// received. The texts are rounded (-15.484 is written as -15.5), so loading this line restores the
// rounded values. The load and join tests use the same text, so a change here reaches them too.
const char* const WorkedExampleLine =
    "39784.6543210648\t15:42:13\t-15.5\t1138.7\t39.6\t0.977\t8000\t1A23FF1900C81F40";

TEST_F(RecordTexts, ColumnHeadersFollowTheUsedChannels) {
    const std::pair<const char*, Texts> rows[] = {
        {"4BR:TPUVNNNF",
         {"Raw Time", "Time", "Ch1 T (degC)", "Ch2 P (mbar)", "Ch3 U (%RH)", "Ch4 V (volt)", "Ch8 F (Hz)"}},
        {"4CR:NNNNNNNNB", {"Raw Time", "Time", "Ch10 PB"}},
        {"6BP:NNNNNNNC", {"Raw Time", "Time", "Ch8 C"}},
        {"4AR:NNN", {"Raw Time", "Time"}},
    };
    // Unused channels get no column, and the others keep their channel number, so the ninth letter
    // of 4C is headed Ch10. Names, units and headers must stay equally long, since an entry in one
    // list belongs to the same position in the others.
    for (const auto& [config, headers] : rows) {
        SCOPED_TRACE(config);
        const TUlvaneResult record = Configured(config);
        Texts names{"stale"}, units{"stale"}, got{"stale"};
        record.GetColumnNames(names);
        record.GetColumnUnits(units);
        record.GetColumnHeaders(got);
        EXPECT_EQ(got, headers);
        EXPECT_EQ(names.size(), headers.size());
        EXPECT_EQ(units.size(), headers.size());
    }
    Texts units;
    // A column without a unit still gets an empty entry, which keeps the units aligned with the
    // names; the custom channel and both time columns are such cases.
    Configured("6BP:VNNNNNNC").GetColumnUnits(units);
    EXPECT_EQ(units, (Texts{"", "", "(volt)", ""}));
}

TEST_F(RecordTexts, WorkedExampleValueTextsAndDataLine) {
    const TUlvaneResult record = WorkedExample();
    EXPECT_EQ(ValueTexts(record),
              (Texts{"39784.6543210648", "15:42:13", "-15.5", "1138.7", "39.6", "0.977", "8000"}));
    EXPECT_EQ(record.GetDataLine(), WorkedExampleLine);
    EXPECT_EQ(record.GetTimeString(), "15:42:13");

    TUlvaneResult model4C = Configured("4CR:TPUVNNNNN");
    // The same values under another model show that the decimals come from the configuration: raw
    // 4C writes temperature with two places, raw 4B with one. Two time texts come first, so
    // channel 1 is at index 2.
    model4C.Values = record.Values;
    EXPECT_EQ(ValueTexts(model4C)[2], "-15.48");
    EXPECT_EQ(ValueTexts(model4C)[5], "0.977");
}

TEST_F(RecordTexts, UnusedConfigurationWritesTimesAndFrame) {
    TUlvaneResult record = Configured("4AR:NNN");
    record.Time = 39784.5;
    // With no channel in use a raw frame needs no digits, so "ABC" is accepted and only copied to
    // the end of the line.
    record.SetTelemetry("ABC");
    EXPECT_EQ(record.GetDataLine(), "39784.5\t12:00:00\tABC");
}

TEST_F(RecordTexts, ProcessedAndErrorTexts) {
    TUlvaneResult processed = Configured("6BP:TPUVNNNF");
    processed.Time = 40000;
    processed.SetTelemetry("293,1013,45,3300,8000");
    EXPECT_EQ(ValueTexts(processed), (Texts{"40000", "00:00:00", "20", "1013", "45", "3.300", "8000"}));

    TUlvaneResult raw = Configured("4BR:TTTVNNNN");
    raw.Time = 40000;
    // Writing Values directly bypasses the plausibility limits. Texts near ErrorValue read
    // "Error", but the match is narrow: -9999.3 counts as the error and -9999.5 is printed as a
    // number. -0.0004 rounds to zero and loses its minus.
    raw.Values[1] = -9999.0;
    raw.Values[2] = -9999.3;
    raw.Values[3] = -9999.5;
    raw.Values[4] = -0.0004;
    EXPECT_EQ(ValueTexts(raw), (Texts{"40000", "00:00:00", "Error", "Error", "-9999.5", "0.000"}));
}

TEST_F(RecordTexts, CommaLocaleWritesCommas) {
    TFormatSettings comma = PointTwentyFourHour();
    comma.DecimalSeparator = ",";
    // The comma has to reach the raw time and the values, while the frame is copied unchanged.
    const ScopedFormatSettings scope(comma);
    EXPECT_EQ(WorkedExample().GetDataLine(),
              "39784,6543210648\t15:42:13\t-15,5\t1138,7\t39,6\t0,977\t8000\t1A23FF1900C81F40");
}

TEST_F(RecordTexts, DecimalPlacesByTransmissionModelAndType) {
    struct TRow {
        const char* Config;
        int Channel;
        int Places;
    };
    // Voltages get three places in either transmission. Other raw analogue channels get one, or
    // two on 4C, and none when processed. Frequency, custom and parallel byte channels get none,
    // and so does a channel that exists but is unused, such as channel 5 of the 4C rows.
    const TRow rows[] = {
        {"4AR:VTF", 1, 3},       {"4AR:VTF", 2, 1},       {"4AR:VTF", 8, 0},        {"4BR:PUNNNNNN", 2, 1},
        {"4CR:VTPUNNFFB", 1, 3}, {"4CR:VTPUNNFFB", 3, 2}, {"4CR:VTPUNNFFB", 10, 0}, {"4CR:VTPUNNFFB", 5, 0},
        {"4AP:VTF", 1, 3},       {"4AP:VTF", 2, 0},       {"6BP:CUNNNNNF", 1, 0},   {"6BP:CUNNNNNF", 8, 0},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Configured(row.Config).GetDecimalPlaces(row.Channel), row.Places)
            << row.Config << " channel " << row.Channel;

    TUlvaneResult raw6B = Configured("6BP:VTNNNNNN");
    // The configuration parser refuses raw data for model 6B, so this combination can only be made
    // by setting the field. Even voltage then has no decimals.
    raw6B.Transmission = dtRaw;
    EXPECT_EQ(raw6B.GetDecimalPlaces(1), 0);
    EXPECT_EQ(raw6B.GetDecimalPlaces(2), 0);

    // An unavailable channel raises, unlike an unused one: 4C has no channel 7, and 0 and 11 are
    // outside the range altogether.
    for (auto [config, channel, message] :
         {std::tuple{"4CR:NNNNNNNNN", 7, "GetDecimalPlaces: Channel 7 is not available"},
          std::tuple{"4AR:NNN", 0, "GetDecimalPlaces: Channel 0 is not available"},
          std::tuple{"4AR:NNN", 11, "GetDecimalPlaces: Channel 11 is not available"}}) {
        try {
            (void)Configured(config).GetDecimalPlaces(channel);
            ADD_FAILURE() << "no error for channel " << channel;
        } catch (const EUlvaneInvalidChannelError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

struct TLoadRow {
    const char* Name;
    Texts Items;
    double Time;                // expected Time afterwards; the record starts at 100
    std::vector<double> Values; // channels 1, 2, 3, 4, 8
};

void PrintTo(const TLoadRow& row, std::ostream* out) {
    *out << row.Name;
}

// RecordTexts supplies the fixed settings and Configured; WithParamInterface adds the rows without
// a second testing::Test base.
class LoadValueStrings : public RecordTexts, public testing::WithParamInterface<TLoadRow> {};

TEST_P(LoadValueStrings, RestoresTimeAndValues) {
    const TLoadRow& row = GetParam();
    TUlvaneResult record = Configured("4BR:TPUVNNNF");
    // Time starts at 100 so that a refused time, which must leave it unchanged, differs from an
    // accepted one. RawData and the configuration must survive each load.
    record.Time = 100;
    record.RawData = "frame";
    record.LoadValueStrings(row.Items);
    EXPECT_EQ(record.Time, row.Time);
    const int channels[] = {1, 2, 3, 4, 8};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(record.Values[channels[i]], row.Values[i]) << "channel " << channels[i];
    for (int channel : {5, 6, 7, 9, 10})
        EXPECT_EQ(record.Values[channel], ErrorValue);
    EXPECT_EQ(record.RawData, "frame");
    EXPECT_EQ(record.GetConfigString(), "4BR:_T_P_UVNNNF");
}

const double E = ErrorValue;

// The time is stored on its own: a bad or missing value leaves the new Time but sets the values to
// ErrorValue together. A bad time rejects the whole row. The exact word "Error" and a value
// outside its limits cost only their own channel. The clock text is not read, hence "x", and the
// extra frame column of the saved line is ignored. Times run from -657434 up to but not including
// 2958466, which still covers the whole last day, 2958465.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadValueStrings,
    testing::Values(
        TLoadRow{"SavedLine",
                 SplitString("\t", WorkedExampleLine),
                 39784.6543210648,
                 {-15.5, 1138.7, 39.6, 0.977, 8000}},
        TLoadRow{"ErrorPressure",
                 {"39784.5", "x", "-15.5", "Error", "39.6", "0.977", "8000"},
                 39784.5,
                 {-15.5, E, 39.6, 0.977, 8000}},
        TLoadRow{"LowerCaseError",
                 {"39784.5", "x", "-15.5", "error", "39.6", "0.977", "8000"},
                 39784.5,
                 {E, E, E, E, E}},
        TLoadRow{
            "OneValueShort", {"39784.5", "x", "-15.5", "1138.7", "39.6", "0.977"}, 39784.5, {E, E, E, E, E}},
        TLoadRow{"EmptyRow", {}, 100, {E, E, E, E, E}},
        TLoadRow{
            "TimeNotANumber", {"abc", "x", "-15.5", "1138.7", "39.6", "0.977", "8000"}, 100, {E, E, E, E, E}},
        TLoadRow{"TimeTooLate",
                 {"3000000", "x", "-15.5", "1138.7", "39.6", "0.977", "8000"},
                 100,
                 {E, E, E, E, E}},
        TLoadRow{"TimeEndIsExclusive", {"2958466", "x", "1", "2", "3", "4", "5"}, 100, {E, E, E, E, E}},
        TLoadRow{"TimeStartIsInclusive", {"-657434", "x", "1", "2", "3", "4", "5"}, -657434, {1, 2, 3, 4, 5}},
        TLoadRow{"TimeTooEarly", {"-657434.5", "x", "1", "2", "3", "4", "5"}, 100, {E, E, E, E, E}},
        TLoadRow{"LimitsApplied", {"1", "x", "-15.5", "0.00", "111", "-1", "-1"}, 1, {-15.5, E, E, E, E}},
        TLoadRow{"CommaInPointLocale", {"1", "x", "-15,5", "2", "3", "4", "5"}, 1, {E, E, E, E, E}}),
    [](const testing::TestParamInfo<TLoadRow>& test) { return std::string(test.param.Name); });

TEST(ListFunctions, SplitString) {
    // The text is scanned from the left and matches do not overlap, so "aaa" cut at "aa" gives an
    // empty item and "a". There is one item more than there are matches, so an empty text gives
    // one empty item, and an empty separator returns the text whole.
    const std::tuple<const char*, const char*, Texts> rows[] = {
        {"\t", "a\tb\t", {"a", "b", ""}},
        {"\t", "", {""}},
        {"ab", "xabyabab", {"x", "y", "", ""}},
        {"aa", "aaa", {"", "a"}},
        {"", "a,b", {"a,b"}},
        {",", ",", {"", ""}},
        {"\t", "no separator", {"no separator"}},
    };
    for (const auto& [separator, text, items] : rows)
        EXPECT_EQ(SplitString(separator, text), items) << '"' << text << '"';
}

TEST(ListFunctions, JoinStrings) {
    EXPECT_EQ(JoinStrings("-", {}), "");
    EXPECT_EQ(JoinStrings("-", {"a"}), "a");
    EXPECT_EQ(JoinStrings("-", {"a", "", "b"}), "a--b");
    // Joining undoes splitting for the same separator. The reverse does not hold for an empty
    // list, which joins to "" and splits back into one empty item.
    EXPECT_EQ(JoinStrings("\t", SplitString("\t", WorkedExampleLine)), WorkedExampleLine);
}

} // namespace
