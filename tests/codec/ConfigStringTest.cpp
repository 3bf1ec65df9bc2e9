// Parsing, canonical form and every fault of the configuration string.
#include "codec/UlvaneEdu.h"
#include "tests/codec/ChannelArrayPrinter.h"

#include <gtest/gtest.h>

namespace {

// Builds one character per channel, so position in the text equals channel number. A channel the
// model lacks would add nothing, because its type converts to an empty string, so it gets a "-" to
// keep later letters in place. Model 4A with "TNN" gives "TN-----N--".
std::string ChannelLettersOf(const TUlvaneResult& record) {
    std::string letters;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        letters += record.ChannelTypes[channel] == ctNotAvailable
                       ? "-"
                       : ChannelTypeToStr(record.ChannelTypes[channel]);
    return letters;
}

// Temperature, Pressure and Humidity hold the number of the primary channel for that quantity,
// with 0 when the configuration has none.
struct TGoodRow {
    const char* Text;
    TUlvaneModel Model;
    TDataTransmission Transmission;
    const char* Channels;
    int Temperature, Pressure, Humidity;
    const char* Canonical;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the configuration text
// for a failing row instead of the raw bytes of the struct.
void PrintTo(const TGoodRow& row, std::ostream* out) {
    *out << row.Text;
}

class GoodConfigString : public testing::TestWithParam<TGoodRow> {};

TEST_P(GoodConfigString, ParsesAndWritesCanonicalForm) {
    const TGoodRow& row = GetParam();
    TUlvaneResult record;
    // The record gets a frame, a text and a time before it is configured, so the checks below can
    // tell what SetConfigString resets (Values, back to ErrorValue) from what it must leave alone
    // (RawData and Time).
    record.SetTelemetry("1A2");
    record.RawData = "kept";
    record.Time = 123.5;
    record.SetConfigString(row.Text);
    EXPECT_EQ(record.Model, row.Model);
    EXPECT_EQ(record.Transmission, row.Transmission);
    EXPECT_EQ(ChannelLettersOf(record), row.Channels);
    EXPECT_EQ(record.TemperaturePrimary, row.Temperature);
    EXPECT_EQ(record.PressurePrimary, row.Pressure);
    EXPECT_EQ(record.HumidityPrimary, row.Humidity);
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        EXPECT_EQ(record.Values[channel], ErrorValue);
    EXPECT_EQ(record.RawData, "kept");
    EXPECT_EQ(record.Time, 123.5);
    EXPECT_EQ(record.GetConfigString(), row.Canonical);

    // The canonical form must be a fixed point: parsing it again gives the same text, the same
    // channel types and the same temperature primary.
    TUlvaneResult reparsed;
    reparsed.SetConfigString(record.GetConfigString());
    EXPECT_EQ(reparsed.GetConfigString(), row.Canonical);
    EXPECT_EQ(reparsed.ChannelTypes, record.ChannelTypes);
    EXPECT_EQ(reparsed.TemperaturePrimary, record.TemperaturePrimary);
}

// An underscore marks the next channel as primary; without one, the first channel of that quantity
// is taken. "T_TPUNNNF" makes channel 2 the temperature primary, while P and U fall back to
// channels 3 and 4, and the canonical text then marks all three. Letters fill only the channels a
// model has: 4A uses 1, 2 and 8, and 4C skips 7, so the seventh letter of "TPUVVVFFB" lands on
// channel 8.
INSTANTIATE_TEST_SUITE_P(
    Rows, GoodConfigString,
    testing::Values(TGoodRow{"4AR:TNN", um4A, dtRaw, "TN-----N--", 1, 0, 0, "4AR:_TNN"},
                    TGoodRow{"4ar:tnn", um4A, dtRaw, "TN-----N--", 1, 0, 0, "4AR:_TNN"},
                    TGoodRow{"4BP:T_TPUNNNF", um4B, dtProcessed, "TTPUNNNF--", 2, 3, 4, "4BP:T_T_P_UNNNF"},
                    TGoodRow{"4CR:TPUVVVFFB", um4C, dtRaw, "TPUVVV-FFB", 1, 2, 3, "4CR:_T_P_UVVVFFB"},
                    TGoodRow{"6BP:TPUCCCCF", um6B, dtProcessed, "TPUCCCCF--", 1, 2, 3, "6BP:_T_P_UCCCCF"},
                    TGoodRow{"4BR:PP_PUU_UNN", um4B, dtRaw, "PPPUUUNN--", 0, 3, 6, "4BR:PP_PUU_UNN"},
                    TGoodRow{"6bp:vnnnnnnc", um6B, dtProcessed, "VNNNNNNC--", 0, 0, 0, "6BP:VNNNNNNC"}));

struct TBadRow {
    const char* Text;
    const char* Message;
};

void PrintTo(const TBadRow& row, std::ostream* out) {
    *out << row.Text;
}

class BadConfigString : public testing::TestWithParam<TBadRow> {};

// The exception is caught by hand because the message has to match as well as the type.
// ADD_FAILURE covers the case where nothing is thrown.
TEST_P(BadConfigString, RaisesTheFirstFault) {
    TUlvaneResult record;
    try {
        record.SetConfigString(GetParam().Text);
        ADD_FAILURE() << "accepted";
    } catch (const EUlvaneConfigStringError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().Message);
    }
}

// Messages give the channel number, not the letter's position: the third letter of "4AR:TNB" is
// channel 8 and the ninth of "4CR:TPUVVVFFF" is channel 10. Text is not trimmed, so a leading
// blank becomes part of the model, but it is upper-cased first, hence "X" for "4ax:tnn". A
// dangling underscore counts as too short while channels are still owed ("4AR:T_") and as too long
// once they are filled ("4AR:TNN_").
INSTANTIATE_TEST_SUITE_P(
    Rows, BadConfigString,
    testing::Values(TBadRow{"", "Configuration string is too short"},
                    TBadRow{"4AR:", "Configuration string is too short"},
                    TBadRow{"4AR:T", "Configuration string is too short for model 4A"},
                    TBadRow{"9ZR:TNN", "9Z is not a valid model"},
                    TBadRow{" 4AR:TNN", " 4 is not a valid model"},
                    TBadRow{"4ax:tnn", "X is not a valid Ulvane data transmission type"},
                    TBadRow{"6BR:TPUCCCCF", "Model 6B does not support raw data"},
                    TBadRow{"4AR-TNN", "Character 4 must be a :"},
                    TBadRow{"4AR:QNN", "Q is not a valid channel type"},
                    TBadRow{"4AR:T NN", "  is not a valid channel type"},
                    TBadRow{"4AR:TFN", "Channel type F is not valid for model 4A, channel 2"},
                    TBadRow{"4AR:TNB", "Channel type B is not valid for model 4A, channel 8"},
                    TBadRow{"4CR:TPUVVVFFF", "Channel type F is not valid for model 4C, channel 10"},
                    TBadRow{"4BR:CNNNNNNN", "Channel type C is not valid for model 4B, channel 1"},
                    TBadRow{"4AR:__TNN", "Repeating underscores are not valid"},
                    TBadRow{"4AR:_NNN", "Primary unused channel not allowed"},
                    TBadRow{"4AR:_VNN", "Primary voltage channel not allowed"},
                    TBadRow{"4AR:TN_F", "Primary frequency channel not allowed"},
                    TBadRow{"4CR:TPUVVVFF_B", "Primary parallel byte channel not allowed"},
                    TBadRow{"6BP:_CNNNNNN", "Primary custom channel not allowed"},
                    TBadRow{"4BR:_T_TNNNNNN", "Multiple temperature primaries not allowed"},
                    TBadRow{"4BR:_P_PNNNNNN", "Multiple pressure primaries not allowed"},
                    TBadRow{"4BR:_UN_UNNNNN", "Multiple humidity primaries not allowed"},
                    TBadRow{"4AR:TN", "Configuration string is too short for model 4A"},
                    TBadRow{"4AR:T_", "Configuration string is too short for model 4A"},
                    TBadRow{"4AR:TNNN", "Configuration string is too long for model 4A"},
                    TBadRow{"4AR:TNN_", "Configuration string is too long for model 4A"},
                    TBadRow{"4CR:TPUVVVFFBN", "Configuration string is too long for model 4C"}));

// SetConfigString stores each part as soon as it is read and does not roll back. "4CX:" fails on
// the transmission letter with the model already set; "4BP-" fails on the separator with both
// model and transmission set. A caller that catches the error holds a partly changed record.
TEST(ConfigString, FailedParseLeavesTheNewModel) {
    TUlvaneResult record;
    EXPECT_THROW(record.SetConfigString("4CX:TPUVVVFFB"), EUlvaneConfigStringError);
    EXPECT_EQ(record.Model, um4C);
    EXPECT_THROW(record.SetConfigString("4BP-TPUVNNNF"), EUlvaneConfigStringError);
    EXPECT_EQ(record.Model, um4B);
    EXPECT_EQ(record.Transmission, dtProcessed);
}

// The single conversions do not fold case; only SetConfigString accepts lower case. The empty
// string is refused as a channel type although ctNotAvailable converts to it, so that value does
// not survive a round trip.
TEST(ConfigString, ConversionFunctionsCompareExactly) {
    EXPECT_EQ(StrToModel("6B"), um6B);
    EXPECT_THROW(StrToModel("6b"), EUlvaneConfigStringError);
    try {
        StrToChannelType("t");
        ADD_FAILURE() << "accepted";
    } catch (const EUlvaneConfigStringError& e) {
        EXPECT_STREQ(e.what(), "t is not a valid channel type");
    }
    for (const char* text : {"", "TP", " "})
        EXPECT_THROW(StrToChannelType(text), EUlvaneConfigStringError) << '"' << text << '"';
    EXPECT_EQ(StrToChannelType("C"), ctCustom);
    EXPECT_EQ(StrToChannelType("B"), ctParallelByte);
    EXPECT_EQ(ChannelTypeToStr(ctNotAvailable), "");
    EXPECT_EQ(ModelToName(um4A), "Model-A");
    EXPECT_EQ(ModelToName(um6B), "Model-6B");
    TUlvaneResult record;
    record.SetConfigString("4CP:NNNNNNNNN");
    EXPECT_EQ(record.GetModelName(), "Model-C");
    EXPECT_EQ(TransmissionToStr(dtProcessed), "P");
    EXPECT_EQ(TransmissionToStr(dtRaw), "R");
}

} // namespace
