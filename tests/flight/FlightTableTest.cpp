// The flight table: its rows read as the display rows of the same records, across blocks and
// whatever form each channel's values are kept in, and give the records' values back.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/CommonUtilities.h"
#include "flight/FlightTable.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Values that a text with a channel's decimals gives back exactly, and values that no such text
// gives: more digits, the neighbours of round values, both zeros, halfway points, huge ones.
std::vector<double> AwkwardValues() {
    std::vector<double> values{0.0, -0.0, 1e-20, -0.0005, 2147483.647, 2147483.648, 1e12, -1e17, ErrorValue};
    for (const double base : {0.3125, 0.05, 1.005, 2.675, 12.5, 999.95, 1013.25, 8000.0})
        for (const double sign : {1.0, -1.0}) {
            values.push_back(sign * base);
            values.push_back(std::nextafter(sign * base, 1e300));
        }
    return values;
}

struct TFlight {
    TUlvaneResultList Records;
    std::vector<double> Altitudes; // each record's, as the loader integrates them
};

// More than one block of rows. Channel 1 is round until row 66,000 and awkward after it, so that
// the second block changes how it keeps the channel part way; channel 3 is awkward throughout.
TFlight Flight(const std::string& config, int rows) {
    const std::vector<double> awkward = AwkwardValues();
    TFlight flight;
    double altitude = 100.0;
    double lastPressure = NaN;
    for (int i = 0; i < rows; ++i) {
        auto record = std::make_unique<TUlvaneResult>();
        record->SetConfigString(config);
        record->Time = 46000.5 + i / 86400.0;
        const double odd = awkward[static_cast<std::size_t>(i) % awkward.size()];
        record->Values[1] = i < 66000 ? (i % 500 - 250) / 10.0 : odd;
        record->Values[2] = 1000.0 - i * 0.01;
        record->Values[3] = odd;
        record->Values[4] = (i % 4000) / 1000.0;
        record->Values[8] = i % 7 == 0 ? ErrorValue : 8000.0 + i % 3;
        UpdateAltitude(*record, altitude, lastPressure);
        flight.Altitudes.push_back(altitude);
        flight.Records.push_back(std::move(record));
    }
    return flight;
}

TFlightTable TableOf(const TFlight& flight) {
    TFlightTable table(*flight.Records.front());
    for (std::size_t i = 0; i < flight.Records.size(); ++i)
        table.Append(*flight.Records[i], flight.Altitudes[i]);
    return table;
}

TDisplayRows DisplayRowsOf(const TFlight& flight) {
    double altitude = 100.0;
    double lastPressure = NaN;
    TDisplayRows rows;
    BuildDisplayRows(flight.Records, altitude, lastPressure, rows);
    return rows;
}

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

class FlightTableReads : public testing::TestWithParam<std::string> {};

TEST_P(FlightTableReads, AsTheDisplayRowsAndGivesTheValuesBackBitForBit) {
    ScopedFormatSettings pointDecimal{TFormatSettings{}};
    const TFlight flight = Flight(GetParam(), 70000);
    const TFlightTable table = TableOf(flight);
    const TDisplayRows rows = DisplayRowsOf(flight);
    ASSERT_EQ(table.size(), rows.size());
    EXPECT_EQ(table.CellCount(), rows[0].CellCount());
    TUlvaneResult record;
    record.SetConfigString(GetParam());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(table[i], rows[i]) << "row " << i;
        table.FillRecord(i, record);
        ASSERT_EQ(Bits(record.Time), Bits(flight.Records[i]->Time)) << "row " << i;
        for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
            if (record.IsChannelUsed(channel)) {
                ASSERT_EQ(Bits(record.Values[channel]), Bits(flight.Records[i]->Values[channel]))
                    << "row " << i << " channel " << channel;
            }
        }
        ASSERT_EQ(table.Altitude(i), flight.Altitudes[i]) << "row " << i;
    }
    for (const std::size_t i : {0u, 65535u, 65536u, 69999u}) {
        for (std::size_t col = 0; col < table.CellCount(); ++col)
            EXPECT_EQ(table.Cell(i, col), rows[i].Cell(col)) << "row " << i << " cell " << col;
        EXPECT_EQ(table.Cell(i, table.CellCount()), "");
    }
}

// Zero to three decimals between them.
INSTANTIATE_TEST_SUITE_P(Configurations, FlightTableReads,
                         testing::Values("4BR:TPUVNNNF", "4CR:TPUVNNFFB", "4BP:TPUVNNNF"));

TEST(FlightTable, TruncatedTableKeepsItsFirstRowsAndGrowsAgain) {
    ScopedFormatSettings pointDecimal{TFormatSettings{}};
    const TFlight flight = Flight("4BR:TPUVNNNF", 66010);
    const TDisplayRows rows = DisplayRowsOf(flight);
    TFlightTable table = TableOf(flight);
    table.Truncate(66005);
    ASSERT_EQ(table.size(), 66005u);
    EXPECT_EQ(table[66004], rows[66004]);
    // Rows appended after a cut carry on in the same block.
    table.Truncate(65537);
    table.Append(*flight.Records[9], flight.Altitudes[9]);
    ASSERT_EQ(table.size(), 65538u);
    EXPECT_EQ(table[65536], rows[65536]);
    EXPECT_EQ(table[65537], rows[9]);
    table.Truncate(3);
    EXPECT_EQ(table, TDisplayRows(rows.begin(), rows.begin() + 3));
    table.Truncate(0);
    EXPECT_TRUE(table.empty());
    table.Append(*flight.Records[66001], flight.Altitudes[66001]);
    EXPECT_EQ(table, TDisplayRows{rows[66001]});
}

} // namespace
