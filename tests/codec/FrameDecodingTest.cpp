// Frame kinds, raw and processed decoding, scaling, transfer functions and plausibility limits.
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Items are read with the system locale's separator; pin it to the point.
class FrameDecoding : public testing::Test {
protected:
    // Being a fixture member, it is built before each test body and lives until the test ends, so
    // derived fixtures get the same settings.
    const ScopedFormatSettings Settings{TFormatSettings{}};
};

// The configuration has to come first, since it decides how the frame is cut into channels.
// Exceptions pass through, so tests that inspect a record after a failed frame make the two calls
// themselves.
TUlvaneResult Decoded(const std::string& config, const std::string& frame) {
    TUlvaneResult record;
    record.SetConfigString(config);
    record.SetTelemetry(frame);
    return record;
}

// Expected values by channel; every channel not named must hold ErrorValue.
void ExpectValues(const TUlvaneResult& record, const std::map<int, double>& expected) {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        const auto found = expected.find(channel);
        const double want = found == expected.end() ? ErrorValue : found->second;
        // The tolerance suits expected values written to three decimals; tests that need exact
        // results compare them separately.
        EXPECT_NEAR(record.Values[channel], want, 5e-4) << "channel " << channel;
    }
}

// For "4BR:TPUVNNNF" the frame 1A23FF1900C81F40 splits into 1A2, 3FF, 190, 0C8 and 1F40: three hex
// digits for each analogue channel, four for the frequency, none for unused channels. 0C8 is 200
// counts, and 200 * 5 / 1024 = 0.9765625 volts; 1F40 is 8000 Hz.
const std::map<int, double> WorkedExample = {
    {1, -15.484}, {2, 1138.669}, {3, 39.594}, {4, 0.9765625}, {8, 8000}};

TEST_F(FrameDecoding, RawWorkedExample) {
    // Digits may be in either case, and text after the needed digits is ignored but kept in
    // RawData. GetRawDataLength depends on the configuration, 4 * 3 + 4 = 16, so it stays 16 for
    // the frame of 18 characters.
    for (const char* frame : {"1A23FF1900C81F40", "1a23ff1900c81f40", "1A23FF1900C81F40ZZ"}) {
        SCOPED_TRACE(frame);
        const TUlvaneResult record = Decoded("4BR:TPUVNNNF", frame);
        EXPECT_EQ(record.FrameKind, fkData);
        EXPECT_EQ(record.RawData, frame);
        EXPECT_EQ(record.GetRawDataLength(), 16);
        ExpectValues(record, WorkedExample);
        EXPECT_DOUBLE_EQ(record.Values[4], 0.9765625);
        EXPECT_DOUBLE_EQ(record.Values[8], 8000.0);
    }
}

TEST_F(FrameDecoding, BrokenRawFrameRaisesAndKeepsDataKind) {
    // The frames are one digit short, hold a letter that is not hex, are empty, or hold a comma.
    // In the second, 1A2 and 3FF are readable, yet channels 1 and 2 must still end as ErrorValue:
    // a broken frame leaves no partial result.
    for (const char* frame : {"1A23FF1900C81F4", "1A23FF19G0C81F40", "", "1A23FF1900C81,40"}) {
        SCOPED_TRACE(frame);
        TUlvaneResult record;
        record.SetConfigString("4BR:TPUVNNNF");
        // A good frame goes in first so that there are real values which the broken one has to
        // wipe.
        record.SetTelemetry("1A23FF1900C81F40");
        try {
            record.SetTelemetry(frame);
            ADD_FAILURE() << "accepted";
        } catch (const EUlvaneInvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Raw data telemetry is invalid.");
        }
        EXPECT_EQ(record.FrameKind, fkData);
        EXPECT_EQ(record.RawData, frame);
        ExpectValues(record, {});
    }
}

struct TKindRow {
    const char* Config;
    const char* Frame;
    TFrameKind Kind;
};

TEST_F(FrameDecoding, FrameKinds) {
    // A colon makes a frame a configuration before its characters are judged, so "4AR:T-Z" counts
    // as one despite the minus and although it matches no valid configuration. With no channels in
    // use a raw frame needs no digits, which is why the empty text and "XYZ," are data there. An
    // empty processed frame is data too, only without values.
    const TKindRow rows[] = {
        {"4BR:TPUVNNNF", "1A23FF1900C8-F40", fkInvalid},
        {"4BR:TPUVNNNF", "4BR:TPUVNNNF", fkConfiguration},
        {"4BR:TPUVNNNF", "4AR:T-Z", fkConfiguration},
        {"4BP:TPUVNNNF", "4BP:TPUVNNNF", fkConfiguration},
        {"4BP:TPUVNNNF", "1013A", fkInvalid},
        {"4BP:TPUVNNNF", "1013 5", fkInvalid},
        {"4BP:TPUVNNNF", "", fkData},
        {"4BR:NNNNNNNN", "", fkData},
        {"4BR:NNNNNNNN", "XYZ,", fkData},
    };
    for (const TKindRow& row : rows) {
        SCOPED_TRACE(std::string(row.Config) + " / " + row.Frame);
        const TUlvaneResult record = Decoded(row.Config, row.Frame);
        EXPECT_EQ(record.FrameKind, row.Kind);
        ExpectValues(record, {});
    }
}

// A configuration frame carries no measurements, but it still has to clear those of the frame
// before it.
TEST_F(FrameDecoding, NewFrameForgetsTheLastValues) {
    TUlvaneResult record = Decoded("4BR:TPUVNNNF", "1A23FF1900C81F40");
    record.SetTelemetry("4BR:TPUVNNNF");
    ExpectValues(record, {});
}

TEST_F(FrameDecoding, RawZeroCountsAndLimits) {
    // Pressure and humidity fall below their limits; temperature has none.
    const TUlvaneResult record = Decoded("4BR:TPUVNNNF", "0000000000000000");
    EXPECT_NEAR(record.Values[1], 154.07, 0.005);
    // Channel 1 was checked above with a wider tolerance, so its own value is passed back as the
    // expected one. Zero volts and zero hertz lie on their lower limits and are kept.
    ExpectValues(record, {{1, record.Values[1]}, {4, 0.0}, {8, 0.0}});
    EXPECT_DOUBLE_EQ(VoltsToPressure(0.0), -126.65625);
    EXPECT_NEAR(VoltsToHumidity(0.0), -27.18, 0.005);
}

// Model 4C uses 1 mV per count on its first three channels (4095 * 0.001 = 4.095) and 5 / 4096
// volts on channel 4 (4.998779296875). A count of -9999 passes through as ErrorValue instead of
// being scaled.
TEST_F(FrameDecoding, CountsToVoltsByModelAndChannel) {
    TUlvaneResult record;
    record.SetConfigString("4CR:VVVVVVNNN");
    EXPECT_DOUBLE_EQ(record.CountsToVolts(0xFFF, 3), 4.095);
    EXPECT_DOUBLE_EQ(record.CountsToVolts(0xFFF, 4), 4.998779296875);
    EXPECT_EQ(record.CountsToVolts(-9999, 4), ErrorValue);
    EXPECT_THROW(record.CountsToVolts(1, 11), EUlvaneInvalidChannelError);
    // Six voltages take 18 digits, and the parallel byte takes the last two: 7F is 127, unscaled.
    const TUlvaneResult decoded = Decoded("4CR:VVVVVVNNB", "FFFFFFFFFFFFFFFFFF7F");
    ExpectValues(
        decoded,
        {{1, 4.095}, {2, 4.095}, {3, 4.095}, {4, 4.998779}, {5, 4.998779}, {6, 4.998779}, {10, 127}});
    // The frame has 21 digits, exactly enough for the seven voltages of 4B and more than the six
    // digits 4A needs. Both models scale by 5 / 1024, so 3FF gives 1023 * 5 / 1024 = 4.9951171875.
    for (const char* config : {"4AR:VVN", "4BR:VVVVVVVN"})
        EXPECT_DOUBLE_EQ(Decoded(config, "3FF3FF3FF3FF3FF3FF3FF").Values[2], 4.9951171875) << config;
}

// ErrorValue is recognised with some tolerance, so -9999.2 comes back as ErrorValue itself. A
// voltage that would need the root of a negative number gives ErrorValue, not NaN. The last input
// is 418 counts (1A2) times 5 / 1024.
TEST_F(FrameDecoding, TransferFunctionsPassErrorsAndRejectNegativeRadicand) {
    EXPECT_EQ(VoltsToTemperature(ErrorValue), ErrorValue);
    EXPECT_EQ(VoltsToPressure(ErrorValue), ErrorValue);
    EXPECT_EQ(VoltsToHumidity(-9999.2), ErrorValue);
    EXPECT_EQ(VoltsToTemperature(11.0), ErrorValue);
    EXPECT_NEAR(VoltsToTemperature(2.041015625), -15.484, 5e-4);
}

// Name becomes part of the test's name, so it has to be unique and made of letters and digits.
// Frame is a std::string because one row builds its text at run time.
struct TProcessedRow {
    const char* Name;
    const char* Config;
    std::string Frame;
    std::map<int, double> Expected;
};

void PrintTo(const TProcessedRow& row, std::ostream* out) {
    *out << row.Name;
}

// WithParamInterface adds the parameter without a second testing::Test base, which FrameDecoding
// already brings.
class ProcessedFrame : public FrameDecoding, public testing::WithParamInterface<TProcessedRow> {};

TEST_P(ProcessedFrame, Decodes) {
    const TProcessedRow& row = GetParam();
    const TUlvaneResult record = Decoded(row.Config, row.Frame);
    EXPECT_EQ(record.FrameKind, fkData);
    ExpectValues(record, row.Expected);
}

// Items go in order to the channels in use; unused ones take none. Model 6B sends kelvin (293 -
// 273.15 = 19.85) where 4B's figure is kept, and voltages arrive in millivolts (3300 becomes 3.3).
// An empty or unreadable item costs only its own channel. Limits include their ends: pressure from
// 0.01, humidity 0 to 110. A lone point reads as 0, which is under the pressure limit, so channel
// 1 of that row stays ErrorValue.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProcessedFrame,
    testing::Values(TProcessedRow{"Kelvin6B",
                                  "6BP:TPUVNNNF",
                                  "293,1013,45,3300,8000",
                                  {{1, 19.85}, {2, 1013}, {3, 45}, {4, 3.3}, {8, 8000}}},
                    TProcessedRow{"CelsiusOther",
                                  "4BP:TPUVNNNF",
                                  "293,1013,45,3300,8000",
                                  {{1, 293}, {2, 1013}, {3, 45}, {4, 3.3}, {8, 8000}}},
                    TProcessedRow{"EmptyItems", "6BP:TPUVNNNF", "293,,45", {{1, 19.85}, {3, 45}}},
                    TProcessedRow{"ExtraItemIgnored",
                                  "6BP:TPUVNNNF",
                                  "293,1013,45,3300,8000,77",
                                  {{1, 19.85}, {2, 1013}, {3, 45}, {4, 3.3}, {8, 8000}}},
                    TProcessedRow{"TrailingComma",
                                  "6BP:TPUVNNNF",
                                  "293,1013,45,3300,8000,",
                                  {{1, 19.85}, {2, 1013}, {3, 45}, {4, 3.3}, {8, 8000}}},
                    TProcessedRow{"LeadingComma", "6BP:TPUVNNNF", ",1013", {{2, 1013}}},
                    TProcessedRow{"CustomTakesItem", "6BP:CPNNNNNC", "5,900,-7", {{1, 5}, {2, 900}, {8, -7}}},
                    TProcessedRow{"LonePointIsZero", "4BP:PUNNNNNN", ".,.5", {{2, 0.5}}},
                    TProcessedRow{"PlusSign", "4BP:PUNNNNNN", "+7,+7", {{1, 7}, {2, 7}}},
                    TProcessedRow{"BadItemsSkipOneChannel", "4BP:TTTTNNNN", "-,1.2.3,1-2,4", {{4, 4}}},
                    TProcessedRow{"SignOnlyOrEmpty", "4BP:TTTNNNNN", "+,,-5", {{3, -5}}},
                    TProcessedRow{
                        "HugeMagnitudeIsError", "4BP:TTNNNNNN", std::string(400, '9') + ",1", {{2, 1}}},
                    TProcessedRow{"PressureLimit", "4BP:PPNNNNNN", "0.01,0.0099", {{1, 0.01}}},
                    TProcessedRow{"HumidityLimits", "4BP:UUUUNNNN", "0,110,-0.1,110.5", {{1, 0}, {2, 110}}},
                    TProcessedRow{"VoltageAndFrequencyLimits", "4BP:VVNNNNNF", "0,-5,-1", {{1, 0}}},
                    TProcessedRow{"NoTemperatureLimit", "6BP:TNNNNNNN", "-300", {{1, -573.15}}}),
    [](const testing::TestParamInfo<TProcessedRow>& test) { return std::string(test.param.Name); });

TEST_F(FrameDecoding, CommaLocaleRejectsPointItems) {
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    // This inner scope takes over from the fixture's point. "3.5" then stops being a number and
    // loses channel 1, while "1013" has no separator and still reaches channel 2.
    const ScopedFormatSettings scope(comma);
    ExpectValues(Decoded("4BP:TPNNNNNN", "3.5,1013"), {{2, 1013}});
}

TEST_F(FrameDecoding, ReadFieldAndHexFields) {
    // Positions count from 1 and advance by the full width even when the text runs out: the second
    // read returns two characters but still moves from 4 to 7. A result shorter than the width is
    // the sign of a truncated frame, not the position.
    int position = 1;
    EXPECT_EQ(ReadField(position, 3, "ABCDE"), "ABC");
    EXPECT_EQ(position, 4);
    EXPECT_EQ(ReadField(position, 3, "ABCDE"), "DE");
    EXPECT_EQ(position, 7);
    EXPECT_EQ(ReadField(position, 3, "ABCDE"), "");
    EXPECT_EQ(position, 10);

    // Leading zeros do not count towards the range, so sixteen digits can still be 255. The
    // largest result is 7FFFFFFF; 80000000 raises instead of turning negative. Signs, blanks and a
    // "0x" prefix are refused, and an empty field has its own message.
    EXPECT_EQ(HexFieldToInt("1f40"), 8000);
    EXPECT_EQ(HexFieldToInt("7FFFFFFF"), 2147483647);
    EXPECT_EQ(HexFieldToInt("00000000000000FF"), 255);
    try {
        HexFieldToInt("");
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Blank field value");
    }
    for (const char* text : {"G", " 1", "-1", "0x10", "80000000", "FFFFFFFFFFFFFFFFFFFF"})
        EXPECT_THROW(HexFieldToInt(text), EConvertError) << text;
}

TEST_F(FrameDecoding, TemperatureScales) {
    EXPECT_DOUBLE_EQ(CelsiusToKelvin(0), 273.15);
    EXPECT_NEAR(KelvinToCelsius(300), 26.85, 1e-12);
    EXPECT_DOUBLE_EQ(KelvinToCelsius(CelsiusToKelvin(-40)), -40);
}

} // namespace
