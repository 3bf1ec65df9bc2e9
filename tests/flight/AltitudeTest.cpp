// Altitude integration across rows, its guards, and the display rows with the altitude text.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/CommonUtilities.h"
#include "flight/Altitude.h"

namespace {

// Stands for no pressure known yet. It compares unequal even to itself, so the tests look for it
// with std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A record of the configuration with the given channel values; every other value is ErrorValue.
std::unique_ptr<TUlvaneResult> Row(const std::string& config, const std::map<int, double>& values) {
    auto record = std::make_unique<TUlvaneResult>();
    record->SetConfigString(config);
    for (const auto& [channel, value] : values)
        record->Values[channel] = value;
    return record;
}

// T on 1, P on 2, V on 3.
const char* const Dry = "4BR:TPVNNNNN";
// T on 1, P on 2, U on 3.
const char* const Humid = "4BR:TPUNNNNN";

TEST(DisplayRow, KeepsEveryCellEmptyOnesIncluded) {
    // Empty cells stand first, in the middle and last, where a packed row could most easily lose
    // them. The comma in "-1,5" is part of the text and must not split the cell.
    const std::vector<std::string> cells{"", "12:00:00", "", "-1,5", ""};
    const TDisplayRow row(cells);
    EXPECT_EQ(row.CellCount(), 5u);
    EXPECT_EQ(row.Cells(), cells);
    EXPECT_EQ(row.Cell(1), "12:00:00");
    EXPECT_EQ(row.Cell(3), "-1,5");
    EXPECT_EQ(row.LastCell(), "");
    EXPECT_EQ(row, (TDisplayRow{"", "12:00:00", "", "-1,5", ""}));
    // No cells and one empty cell pack alike but are different rows.
    EXPECT_EQ(TDisplayRow{}.Cells(), std::vector<std::string>{});
    EXPECT_EQ(TDisplayRow{""}.Cells(), std::vector<std::string>{""});
    EXPECT_NE(TDisplayRow{}, TDisplayRow{""});
}

TEST(Altitude, WorkedRowsWithAndWithoutHumidity) {
    // The expected texts use a decimal point, so the format settings are fixed for as long as this
    // object lives.
    ScopedFormatSettings pointDecimal{TFormatSettings{}};
    TUlvaneResultList dry;
    dry.push_back(Row(Dry, {{1, 15.0}, {2, 1000.0}, {3, 1.0}}));
    dry.push_back(Row(Dry, {{1, 15.0}, {2, 990.0}, {3, 1.0}}));
    double altitude = 100.0;
    double lastPressure = NaN;
    TDisplayRows rows;
    // The first row has no earlier pressure, so it only stores 1000 and stays at 100.0. The second
    // adds 29.3 * 288.15 * ln(1000 / 990) = 84.853 m, which gives 184.853 and the text 184.9.
    BuildDisplayRows(dry, altitude, lastPressure, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].LastCell(), "100.0");
    EXPECT_EQ(rows[1].LastCell(), "184.9");
    EXPECT_NEAR(altitude, 184.853, 0.0005);
    EXPECT_EQ(lastPressure, 990.0);

    TUlvaneResultList humid;
    humid.push_back(Row(Humid, {{1, 15.0}, {2, 1000.0}, {3, 50.0}}));
    humid.push_back(Row(Humid, {{1, 15.0}, {2, 990.0}, {3, 50.0}}));
    // BuildDisplayRows carries altitude and pressure on from one call to the next through these
    // two variables, so a new ascent has to reset both. The rows are left filled on purpose, to
    // show that the call empties them.
    altitude = 100.0;
    lastPressure = NaN;
    BuildDisplayRows(humid, altitude, lastPressure, rows);
    ASSERT_EQ(rows.size(), 2u) << "rows must be emptied first";
    EXPECT_EQ(rows[1].LastCell(), "185.1");
    EXPECT_NEAR(altitude, 185.135, 0.0005);
    // Humidity raises the temperature used from 288.15 to 289.108 K, so the same pressure step
    // adds 85.135 m instead of 84.853.
    EXPECT_NEAR(CalcVirtualTemperature(288.15, 50.0, 990.0), 289.108, 0.0005);
}

TEST(Altitude, VapourPressureAtTheReferenceTemperatureIsExact) {
    // At 273 K the exponential is 1, so e is 6.11 mbar exactly.
    EXPECT_DOUBLE_EQ(CalcVirtualTemperature(273.0, 100.0, 1000.0), 273.0 / (1.0 - 0.378 * 6.11 / 1000.0));
    // Equal pressures give ln 1 = 0, so the altitude doesn't move whatever the temperature.
    EXPECT_DOUBLE_EQ(CalcAltitude(0.0, 1000.0, 1000.0, 250.0), 0.0);
}

// One row applied to a known state: the altitude starts at 500 m, the last pressure at
// LastPressureBefore, and the two expected fields give the state afterwards.
struct TUpdateCase {
    std::string Name;
    std::string Config;
    std::map<int, double> Values;
    double LastPressureBefore;
    double ExpectedAltitude; // from 500 m
    double ExpectedLastPressure;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it must stay in the same namespace as the type.
void PrintTo(const TUpdateCase& c, std::ostream* out) {
    *out << c.Name;
}

class UpdateAltitudeRules : public testing::TestWithParam<TUpdateCase> {};

TEST_P(UpdateAltitudeRules, MovesTheStateAsTheRowAllows) {
    const TUpdateCase& c = GetParam();
    double altitude = 500.0;
    double lastPressure = c.LastPressureBefore;
    UpdateAltitude(*Row(c.Config, c.Values), altitude, lastPressure);
    EXPECT_NEAR(altitude, c.ExpectedAltitude, 1e-9);
    if (std::isnan(c.ExpectedLastPressure)) {
        EXPECT_TRUE(std::isnan(lastPressure)) << lastPressure;
    } else {
        EXPECT_EQ(lastPressure, c.ExpectedLastPressure);
    }
}

// ln(900 / 950) is negative: the step is about -456.48 m, which takes 500 m down to about 43.52 m.
const double Rising = 500.0 + 29.3 * 288.15 * std::log(900.0 / 950.0);
// The step for 900 °C without any humidity correction, about 1964.72 m, ending near 2464.72 m.
const double HotDry = 500.0 + 29.3 * (900.0 + 273.15) * std::log(900.0 / 850.0);

// An error in any configured channel, even the voltage, leaves both values alone, so the next good
// row integrates from the old 900 across the gap. Where the pressure is good but the temperature
// is missing or not above absolute zero, the altitude stays and the pressure still moves to 850,
// so that step is never made up later.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateAltitudeRules,
    testing::Values(
        TUpdateCase{
            "ErrorInVoltageChannel", Dry, {{1, 15.0}, {2, 850.0}, {3, ErrorValue}}, 900.0, 500.0, 900.0},
        TUpdateCase{"ErrorInPressure", Dry, {{1, 15.0}, {2, ErrorValue}, {3, 1.0}}, 900.0, 500.0, 900.0},
        TUpdateCase{"NoTemperatureChannel", "4BR:VPNNNNNN", {{1, 1.0}, {2, 850.0}}, 900.0, 500.0, 850.0},
        TUpdateCase{"NoPressureChannel", "4BR:TVNNNNNN", {{1, 15.0}, {2, 1.0}}, 900.0, 500.0, 900.0},
        TUpdateCase{"FirstPressureAfterReset", Dry, {{1, 15.0}, {2, 850.0}, {3, 1.0}}, NaN, 500.0, 850.0},
        TUpdateCase{"EqualPressure", Dry, {{1, 15.0}, {2, 900.0}, {3, 1.0}}, 900.0, 500.0, 900.0},
        TUpdateCase{"RisingPressureLowers", Dry, {{1, 15.0}, {2, 950.0}, {3, 1.0}}, 900.0, Rising, 950.0},
        TUpdateCase{"AtAbsoluteZero", Dry, {{1, -273.15}, {2, 850.0}, {3, 1.0}}, 900.0, 500.0, 850.0},
        TUpdateCase{"BelowAbsoluteZero", Humid, {{1, -400.0}, {2, 850.0}, {3, 50.0}}, 900.0, 500.0, 850.0},
        // So hot and humid that the vapour pressure exceeds the pressure: the dry temperature is used.
        TUpdateCase{
            "HumidityTooHighForPressure", Humid, {{1, 900.0}, {2, 850.0}, {3, 100.0}}, 900.0, HotDry, 850.0}),
    [](const testing::TestParamInfo<TUpdateCase>& test) { return test.param.Name; });

// Temperature and humidity differ between the rows to show that they have no effect without a
// pressure; the last pressure stays NaN.
TEST(Altitude, NoPressureChannelKeepsTheLaunchElevationOnEveryRow) {
    ScopedFormatSettings pointDecimal{TFormatSettings{}};
    TUlvaneResultList records;
    records.push_back(Row("4BR:TUNNNNNN", {{1, 15.0}, {2, 40.0}}));
    records.push_back(Row("4BR:TUNNNNNN", {{1, -40.0}, {2, 10.0}}));
    double altitude = 1523.5;
    double lastPressure = NaN;
    TDisplayRows rows;
    BuildDisplayRows(records, altitude, lastPressure, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].LastCell(), "1523.5");
    EXPECT_EQ(rows[1].LastCell(), "1523.5");
    EXPECT_TRUE(std::isnan(lastPressure));
}

TEST(Altitude, DisplayRowDropsRawTimeAndUsesTheUsersSeparatorForAltitudeOnly) {
    TFormatSettings system;
    system.TwelveHourClock = false;
    system.HourLeadingZero = true;
    TFormatSettings user;
    user.DecimalSeparator = ",";
    // Two different settings are in force: the first formats the time and the measured values,
    // which keep their point, and the second gives the altitude its comma.
    ScopedFormatSettings settings(system, user);

    TUlvaneResultList records;
    records.push_back(Row(Dry, {{1, -15.5}, {2, 1138.7}, {3, 0.977}}));
    records.back()->Time = 39784.6543210648; // 15:42:13
    double altitude = -12.25;
    double lastPressure = NaN;
    TDisplayRows rows;
    BuildDisplayRows(records, altitude, lastPressure, rows);
    ASSERT_EQ(rows.size(), 1u);
    // -12.25 is an exact halfway case and rounds away from zero, to -12,3. The pressure is the
    // first one, so the altitude is still the starting value.
    EXPECT_EQ(rows[0], (TDisplayRow{"15:42:13", "-15.5", "1138.7", "0.977", "-12,3"}));
}

// Values on and near the texts' decimals, halfway points and their neighbours, both signs, tiny and
// huge magnitudes: the display texts must be exactly the record's own value texts.
std::vector<double> AwkwardValues() {
    std::vector<double> values{0.0,  -0.0, 1e-20, -1e-20, 0.0009999999, -0.0005,
                               1e11, 1e12, 1e13,  1e15,   1e16,         -1e17};
    for (const double base : {0.3125, 0.04, 0.06, 0.125, 0.15, 0.5, 1.005, 2.675, 12.5, 999.95, 1013.25,
                              8000.0, 123456.789, 0.0625, 99999.9995})
        for (const double scale : {1.0, 10.0, 0.1, 1000.0, 0.001})
            for (const double sign : {1.0, -1.0}) {
                const double value = sign * base * scale;
                // Each value is followed by its nearest doubles above and below. At an exact
                // halfway value such as 0.125, with two decimals, the neighbours must round to
                // different sides.
                values.push_back(value);
                values.push_back(std::nextafter(value, 1e300));
                values.push_back(std::nextafter(value, -1e300));
            }
    return values;
}

TEST(Altitude, DisplayRowTextsAreTheRecordsValueTextsAfterItsRawTime) {
    ScopedFormatSettings pointDecimal{TFormatSettings{}};
    // Between them the three configurations give zero to three decimals.
    for (const std::string config : {"4BR:TPUVNNNF", "4CR:TPUVNNFFB", "4BP:TPUVNNNF"}) {
        TUlvaneResultList records;
        for (const double value : AwkwardValues())
            records.push_back(Row(config, {{1, value}, {2, 990.0}, {3, 50.0}, {4, value}, {8, value}}));
        // One more row with an error value, so that the text for a failed channel is compared as
        // well.
        records.push_back(Row(config, {{1, ErrorValue}, {2, 990.0}, {3, 50.0}, {4, 1.0}, {8, 8000.0}}));
        double altitude = 0.0;
        double lastPressure = NaN;
        TDisplayRows rows;
        BuildDisplayRows(records, altitude, lastPressure, rows);
        // Stops here on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(rows.size(), records.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::string> texts;
            records[i]->GetValueStrings(texts);
            // The record's texts start with the raw time, which the display row lacks, and the row
            // ends with the altitude, which the record lacks. With both removed, the remaining
            // cells must match one to one.
            texts.erase(texts.begin());
            std::vector<std::string> cells = rows[i].Cells();
            cells.pop_back();
            EXPECT_EQ(cells, texts) << config << " value " << records[i]->Values[1];
        }
    }
}

} // namespace
