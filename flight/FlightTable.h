// A loaded flight's display rows kept as the numbers they show, formatted when a row or cell is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "codec/UlvaneEdu.h"
#include "flight/Altitude.h"

// Each row's time, its used channels' values and its altitude. A million rows cost their numbers
// rather than a million strings, and a grid formats the few it shows. Row i reads exactly as
// BuildDisplayRows makes the display row of the same record, and gives the record's values back
// bit for bit.
class TFlightTable {
public:
    TFlightTable() = default;
    // Columns for the channels that the configuration uses, with their decimal places.
    explicit TFlightTable(const TUlvaneResult& config);

    // Appends the record (of the table's configuration) with the altitude integrated up to it.
    void Append(const TUlvaneResult& record, double altitude);
    // Keeps the first rows only.
    void Truncate(std::size_t rows);

    std::size_t size() const { return Rows; }
    bool empty() const { return Rows == 0; }
    // The time, one cell per used channel, and the altitude.
    std::size_t CellCount() const { return Channels.size() + 2; }
    // Row i, below size().
    TDisplayRow operator[](std::size_t i) const;
    // Cell col of row i (below size()); empty from CellCount() on.
    std::string Cell(std::size_t i, std::size_t col) const;
    // Puts row i's time and used channels' values back into a record of the table's configuration;
    // its other values stay as they are.
    void FillRecord(std::size_t i, TUlvaneResult& record) const;
    double Altitude(std::size_t i) const;

private:
    struct TChannel {
        int Number;
        int Decimals;
    };
    // One channel's values in a block. A value that a text with the channel's decimals gives back
    // exactly, as nearly every value read from a data file does, is kept as an integer count of
    // its last decimal; once one value of the block is not, the block keeps them all as doubles.
    struct TValues {
        std::vector<std::int32_t> Units;
        std::vector<double> Exact;
        bool IsExact = false;
    };
    struct TBlock {
        std::vector<double> Times;     // days
        std::vector<double> Altitudes; // m
        std::vector<TValues> Values;   // one per used channel
    };
    // Rows are kept in blocks of this many, so that a growing table never copies its rows and
    // needs no guess at their number.
    static constexpr std::size_t BlockRows = 1 << 16;

    // The first block grows as rows come, so that a short flight takes little; later ones are
    // taken whole.
    std::size_t BlockCapacity() const { return Blocks.size() > 1 ? BlockRows : 0; }
    void StartBlock();
    double Value(std::size_t i, std::size_t c) const;
    static void Keep(TValues& values, double value, int decimals, std::size_t capacity);

    std::vector<TChannel> Channels; // the used ones, in channel order
    std::vector<TBlock> Blocks;
    std::size_t Rows = 0;
};

// True when the table's rows read as rows, row by row.
bool operator==(const TFlightTable& table, const TDisplayRows& rows);
void PrintTo(const TFlightTable& table, std::ostream* out);
