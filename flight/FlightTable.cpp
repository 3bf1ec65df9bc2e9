// A loaded flight's rows as compact numbers, and their display texts on demand.
#include "flight/FlightTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <ostream>
#include <utility>

#include "codec/CommonUtilities.h"

namespace {

// Stores a flight as columns of numbers in blocks of 65536 rows and turns them into text only when
// a row or cell is read. Append opens a block when the last one is full and hands each used
// channel's value to Keep, which chooses per channel and block between integer counts and doubles.
// Reads go back through Value, which undoes that choice. Blocks fill strictly in order, so plain
// division and remainder find a row, and Truncate must keep it that way.
constexpr double PowersOfTen[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
constexpr double LargestUnits = 2147483647.0;

bool HasPowerOfTen(int decimals) {
    return decimals >= 0 && decimals < static_cast<int>(std::size(PowersOfTen));
}

// Divides rather than multiplying by 0.1 or 0.01: both operands are exact doubles, so the quotient
// is the double nearest to the decimal number, the same one that parsing its text gives.
double FromUnits(std::int32_t units, int decimals) {
    return static_cast<double>(units) / PowersOfTen[decimals];
}

} // namespace

TFlightTable::TFlightTable(const TUlvaneResult& config) {
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (config.IsChannelUsed(channel))
            Channels.push_back({channel, config.GetDecimalPlaces(channel)});
}

void TFlightTable::Keep(TValues& values, double value, int decimals, std::size_t capacity) {
    if (!values.IsExact && HasPowerOfTen(decimals)) {
        // With one decimal, 12.3 becomes 123 and reads back as 12.3, so the count is kept; 12.34
        // also becomes 123 but reads back as 12.3, so it is not. NaN and infinity fail the range
        // test, which must precede the cast because converting an out-of-range double to an
        // integer is undefined.
        const double units = std::nearbyint(value * PowersOfTen[decimals]);
        // Bit for bit, so that neither -0 nor a value one rounding away passes for the count.
        if (std::abs(units) <= LargestUnits &&
            std::bit_cast<std::uint64_t>(FromUnits(static_cast<std::int32_t>(units), decimals)) ==
                std::bit_cast<std::uint64_t>(value)) {
            values.Units.push_back(static_cast<std::int32_t>(units));
            return;
        }
    }
    if (!values.IsExact) {
        values.IsExact = true;
        values.Exact.reserve(capacity);
        // The block's earlier counts move over in order, so that row r stays at index r. With
        // decimals outside the table, the first value already lands here and there are no counts
        // to convert.
        for (const std::int32_t units : values.Units)
            values.Exact.push_back(FromUnits(units, decimals));
        values.Units = {};
    }
    values.Exact.push_back(value);
}

void TFlightTable::StartBlock() {
    TBlock& block = Blocks.emplace_back();
    block.Values.resize(Channels.size());
    // Asked for after emplace_back, as BlockCapacity counts the new block too: 0 for the first,
    // 65536 from the second on.
    const std::size_t capacity = BlockCapacity();
    block.Times.reserve(capacity);
    block.Altitudes.reserve(capacity);
    for (TValues& values : block.Values)
        values.Units.reserve(capacity);
}

void TFlightTable::Append(const TUlvaneResult& record, double altitude) {
    if (Rows % BlockRows == 0)
        StartBlock();
    TBlock& block = Blocks.back();
    block.Times.push_back(record.Time);
    for (std::size_t c = 0; c < Channels.size(); ++c)
        Keep(block.Values[c], record.Values[Channels[c].Number], Channels[c].Decimals, BlockCapacity());
    block.Altitudes.push_back(altitude);
    ++Rows;
}

void TFlightTable::Truncate(std::size_t rows) {
    if (rows >= Rows)
        return;
    // Rounds up to whole blocks: 70000 rows need 2, the last keeping 70000 - 65536 = 4464, while
    // 65536 rows need 1 and keep it full. A full last block makes the next Append open a new one.
    Blocks.resize((rows + BlockRows - 1) / BlockRows);
    if (!Blocks.empty()) {
        const std::size_t kept = rows - (Blocks.size() - 1) * BlockRows;
        TBlock& block = Blocks.back();
        block.Times.resize(kept);
        block.Altitudes.resize(kept);
        for (TValues& values : block.Values) {
            // Only one of the two vectors holds the values; without the minimum, resize would fill
            // the other with zeros.
            values.Exact.resize(std::min(values.Exact.size(), kept));
            values.Units.resize(std::min(values.Units.size(), kept));
        }
    }
    Rows = rows;
}

double TFlightTable::Value(std::size_t i, std::size_t c) const {
    const TValues& values = Blocks[i / BlockRows].Values[c];
    const std::size_t r = i % BlockRows;
    return values.IsExact ? values.Exact[r] : FromUnits(values.Units[r], Channels[c].Decimals);
}

double TFlightTable::Altitude(std::size_t i) const {
    return Blocks[i / BlockRows].Altitudes[i % BlockRows];
}

TDisplayRow TFlightTable::operator[](std::size_t i) const {
    TDisplayRow row;
    row.Append(TimeToStrLong(Blocks[i / BlockRows].Times[i % BlockRows], GetSystemFormatSettings()));
    for (std::size_t c = 0; c < Channels.size(); ++c)
        AppendValueCell(row, Value(i, c), Channels[c].Decimals);
    row.Append(AltitudeToStr(Altitude(i)));
    return row;
}

std::string TFlightTable::Cell(std::size_t i, std::size_t col) const {
    if (col >= CellCount())
        return {};
    if (col == 0)
        return TimeToStrLong(Blocks[i / BlockRows].Times[i % BlockRows], GetSystemFormatSettings());
    if (col + 1 == CellCount())
        return AltitudeToStr(Altitude(i));
    // A row of a single cell contains no separator, so its packed string is the cell's text.
    TDisplayRow cell;
    AppendValueCell(cell, Value(i, col - 1), Channels[col - 1].Decimals);
    return std::move(cell).TakePacked();
}

void TFlightTable::FillRecord(std::size_t i, TUlvaneResult& record) const {
    record.Time = Blocks[i / BlockRows].Times[i % BlockRows];
    for (std::size_t c = 0; c < Channels.size(); ++c)
        record.Values[Channels[c].Number] = Value(i, c);
}

bool operator==(const TFlightTable& table, const TDisplayRows& rows) {
    if (table.size() != rows.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (table[i] != rows[i])
            return false;
    return true;
}

void PrintTo(const TFlightTable& table, std::ostream* out) {
    *out << '{';
    for (std::size_t i = 0; i < table.size(); ++i) {
        *out << (i > 0 ? ", " : "");
        PrintTo(table[i], out);
    }
    *out << '}';
}
