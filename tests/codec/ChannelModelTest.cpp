// The record's initial state, channel tables, error sentinel, channel checks and copying.
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"
#include "tests/codec/ChannelArrayPrinter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the record around decoding: its initial state, the channels and types of each model, the
// error sentinel, and what copying and resetting keep or change. Configured builds a record from a
// configuration string, which also selects the model. The two text helpers turn channel types and
// type sets into short strings, so that a whole row of a table can be compared at once. Channels
// count from 1 to 10, while the expected texts and arrays count from 0, hence the channel - 1 in
// the comparisons.
TUlvaneResult Configured(const std::string& config) {
    TUlvaneResult record;
    record.SetConfigString(config);
    return record;
}

// One mark per channel, from 1 to 10, with a dash where the model has no such channel:
// "NN-----N--" has channels 1, 2 and 8.
std::string ChannelTypesText(const TUlvaneResult& record) {
    std::string text;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        text += record.ChannelTypes[channel] == ctNotAvailable
                    ? "-"
                    : ChannelTypeToStr(record.ChannelTypes[channel]);
    return text;
}

std::string AllowedLetters(TChannelTypeSet set) {
    std::string letters;
    // The order of this list decides the order of the letters, so the expected texts below must
    // follow it: "NVTPUC", never "CNVTPU".
    for (TChannelType type : {ctUnused, ctVoltage, ctTemperature, ctPressure, ctHumidity, ctFrequency,
                              ctParallelByte, ctNotAvailable, ctCustom})
        if (set.Contains(type))
            letters += type == ctNotAvailable ? "-" : ChannelTypeToStr(type);
    return letters;
}

TEST(ChannelModel, NewRecordIsAnUnconfigured4A) {
    const double today = Date();
    const TUlvaneResult record;
    EXPECT_EQ(record.Model, um4A);
    EXPECT_EQ(record.Transmission, dtRaw);
    EXPECT_EQ(record.FrameKind, fkData);
    EXPECT_EQ(ChannelTypesText(record), "NN-----N--");
    // Zero stands for no primary channel, which cannot be mistaken for a real one because channels
    // start at 1.
    EXPECT_EQ(record.TemperaturePrimary, 0);
    EXPECT_EQ(record.PressurePrimary, 0);
    EXPECT_EQ(record.HumidityPrimary, 0);
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        EXPECT_EQ(record.Values[channel], ErrorValue) << "channel " << channel;
    EXPECT_TRUE(record.RawData.empty());
    // A whole number of days: the record starts with a date and no time of day.
    EXPECT_EQ(record.Time, std::trunc(record.Time));
    EXPECT_NEAR(record.Time, today, 1.0); // a run across midnight may see the next day
    // The string has letters only for the channels the model has, here three, unlike the ten marks
    // above.
    EXPECT_EQ(record.GetConfigString(), "4AR:NNN");
}

TEST(ChannelModel, EnumerationsAreOneByteWithFixedOrdinals) {
    static_assert(sizeof(TChannelType) == 1 && sizeof(TUlvaneModel) == 1);
    static_assert(sizeof(TDataTransmission) == 1 && sizeof(TFrameKind) == 1);
    // Pins the numbers themselves, so an enumerator inserted ahead of these makes the test fail.
    EXPECT_EQ(ctNotAvailable, 7);
    EXPECT_EQ(ctCustom, 8);
    EXPECT_EQ(um6B, 3);
    EXPECT_EQ(fkConfiguration, 2);
}

TEST(ChannelModel, IsErrorValueRoundsHalvesToEven) {
    // The value is rounded to a whole number and compared with -9999, so anything less than a half
    // away still counts.
    for (double value : {-9999.0, -9999.4, -9998.6, -9999.49999, -9998.50001})
        EXPECT_TRUE(IsErrorValue(value)) << value;
    // Both halves round to the even neighbour, -9999.5 to -10000 and -9998.5 to -9998, so neither
    // is the sentinel. Rounding halves away from zero would wrongly accept -9998.5.
    for (double value : {-9999.5, -9998.5, -10000.0, -9998.0, 0.0, std::nan("")})
        EXPECT_FALSE(IsErrorValue(value)) << value;
}

TEST(ChannelModel, CheckChannelAcceptsOneToTenOnly) {
    const TUlvaneResult record;
    EXPECT_NO_THROW(record.CheckChannel(1));
    // Passes although a new record is a 4A, which has no channel 10: the check is on the range,
    // not on what the model offers.
    EXPECT_NO_THROW(record.CheckChannel(10));
    for (auto [channel, message] : {std::pair{0, "Ulvane Channel 0 is invalid."},
                                    {11, "Ulvane Channel 11 is invalid."},
                                    {-3, "Ulvane Channel -3 is invalid."}}) {
        // Caught by hand because the message matters as well as the type; a call that does not
        // throw is reported and the loop goes on.
        try {
            (void)record.GetValue(channel);
            ADD_FAILURE() << "no error for channel " << channel;
        } catch (const EUlvaneInvalidChannelError& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_THROW((void)record.GetChannelType(channel), EUlvaneInvalidChannelError);
    }
}

struct TModelRow {
    const char* Config;
    const char* Available; // "x" where the model has the channel
    // The number of the last channel, not how many there are: a 4A has three channels but the
    // highest is 8.
    int Highest;
    // Entry 0 is for channel 1. An empty text means an empty set, as on channels the model lacks.
    const char* Allowed[10];
};

const TModelRow ModelRows[] = {
    {"4AR:NNN", "xx-----x--", 8, {"NVTPU", "NVTPU", "", "", "", "", "", "NF", "", ""}},
    {"4BR:NNNNNNNN",
     "xxxxxxxx--",
     8,
     {"NVTPU", "NVTPU", "NVTPU", "NVTPU", "NVTPU", "NVTPU", "NVTPU", "NF", "", ""}},
    {"4CR:NNNNNNNNN",
     "xxxxxx-xxx",
     10,
     {"NVTPU", "NVTPU", "NVTPU", "NVTPU", "NVTPU", "NVTPU", "", "NF", "NF", "NB"}},
    {"6BP:NNNNNNNN",
     "xxxxxxxx--",
     8,
     {"NVTPUC", "NVTPUC", "NVTPUC", "NVTPUC", "NVTPUC", "NVTPUC", "NVTPUC", "NFC", "", ""}},
};

TEST(ChannelModel, ModelTablesGiveChannelsAndAllowedTypes) {
    for (const TModelRow& row : ModelRows) {
        SCOPED_TRACE(row.Config);
        const TUlvaneResult record = Configured(row.Config);
        EXPECT_EQ(record.GetHighestChannel(), row.Highest);
        // Unlike GetValue, these queries answer a channel out of range with false or an empty set
        // and do not throw.
        EXPECT_FALSE(record.IsChannelAvailable(0));
        EXPECT_FALSE(record.IsChannelAvailable(11));
        EXPECT_TRUE(record.GetAllowedChannelTypes(0).Empty());
        EXPECT_TRUE(record.GetAllowedChannelTypes(11).Empty());
        for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
            EXPECT_EQ(record.IsChannelAvailable(channel), row.Available[channel - 1] == 'x') << channel;
            EXPECT_EQ(AllowedLetters(record.GetAllowedChannelTypes(channel)), row.Allowed[channel - 1])
                << channel;
        }
    }
}

TEST(ChannelModel, HasErrorValueCountsUsedChannelsOnly) {
    TUlvaneResult record = Configured("4BR:NNNNNNNN");
    // Every value still holds the sentinel here, but with all channels unused none of them counts.
    EXPECT_FALSE(record.HasErrorValue());
    // Channels 1 and 4 are the used ones, so filling these two is enough while the other six keep
    // the sentinel.
    record = Configured("4BR:VNNTNNNN");
    record.Values[1] = 1.0;
    record.Values[4] = 20.0;
    EXPECT_FALSE(record.HasErrorValue());
    record.Values[4] = ErrorValue;
    EXPECT_TRUE(record.HasErrorValue());
}

TEST(ChannelModel, PrimaryAccessorsNeedAPrimary) {
    const TUlvaneResult empty;
    // Pointers to the three accessors let one loop check each against its own message.
    const std::pair<double (TUlvaneResult::*)() const, const char*> getters[] = {
        {&TUlvaneResult::GetTemperature, "Primary temperature channel does not exist"},
        {&TUlvaneResult::GetPressure, "Primary pressure channel does not exist"},
        {&TUlvaneResult::GetHumidity, "Primary humidity channel does not exist"},
    };
    for (auto [getter, message] : getters) {
        try {
            (void)(empty.*getter)();
            ADD_FAILURE() << "no error: " << message;
        } catch (const EUlvaneInvalidChannelError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // The letters give channel 2 to humidity, 3 to pressure, and both 4 and 5 to temperature. The
    // primary temperature is channel 5, the T without an underscore; channel 4 is left at the
    // sentinel, so reading it instead would show.
    TUlvaneResult record = Configured("4BR:VUPT_TNNN");
    record.Values[3] = 1000.0;
    record.Values[2] = 40.0;
    record.Values[5] = -12.5;
    EXPECT_EQ(record.GetPressure(), 1000.0);
    EXPECT_EQ(record.GetHumidity(), 40.0);
    EXPECT_EQ(record.GetTemperature(), -12.5);
}

TEST(ChannelModel, AssignCopiesEverythingAndStaysIndependent) {
    TUlvaneResult source = Configured("4BP:T_TPUNNNF");
    source.SetTelemetry("1,2,900,40,7");
    source.Time = 39784.5;
    TUlvaneResult copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetConfigString(), "4BP:T_T_P_UNNNF");
    EXPECT_EQ(copy.RawData, "1,2,900,40,7");
    EXPECT_EQ(copy.Time, 39784.5);
    EXPECT_EQ(copy.FrameKind, fkData);
    EXPECT_EQ(copy.Values, source.Values);
    // Everything is changed in the source only after the comparisons above, so shared storage
    // would show up in the copy. The new configuration also turns the source into a 4A, while the
    // copy must stay a 4B.
    source.RawData = "changed";
    source.Values[1] = 5.0;
    source.SetConfigString("4AR:NNN");
    EXPECT_EQ(copy.RawData, "1,2,900,40,7");
    EXPECT_EQ(copy.Values[1], 1.0);
    EXPECT_EQ(copy.Model, um4B);
}

TEST(ChannelModel, ResetChannelsKeepsFrameAndFollowsModel) {
    TUlvaneResult record = Configured("4AP:TPN");
    record.SetTelemetry("1,2,3");
    record.Time = 40000.25;
    // Assigning the model alone is not enough; ResetChannels then rebuilds the channel types for
    // it, leaving the gap of a 4C at channel 7.
    record.Model = um4C;
    record.ResetChannels();
    EXPECT_EQ(ChannelTypesText(record), "NNNNNN-NNN");
    EXPECT_EQ(record.Transmission, dtProcessed);
    EXPECT_EQ(record.FrameKind, fkData);
    EXPECT_EQ(record.RawData, "1,2,3");
    EXPECT_EQ(record.Time, 40000.25);
    EXPECT_EQ(record.TemperaturePrimary + record.PressurePrimary + record.HumidityPrimary, 0);
    // Channel 1 has lost its telemetry value and holds the sentinel again, yet this is no error
    // because the reset left every channel unused.
    EXPECT_FALSE(record.HasErrorValue());
    EXPECT_EQ(record.Values[1], ErrorValue);
}

} // namespace
