// Altitude integration from pressure, temperature and humidity, and the display rows that carry it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/UlvaneEdu.h"

// A record's texts without its raw time, followed by the altitude text. The cells live in one
// string, separated by NUL characters, so that a loaded flight of a million rows costs one small
// allocation per row and the grid can take the rows over as they are.
class TDisplayRow {
public:
    static constexpr char Separator = '\0';

    TDisplayRow() = default;
    TDisplayRow(std::initializer_list<std::string_view> cells);
    explicit TDisplayRow(const std::vector<std::string>& cells);

    // Empties the row and keeps its storage.
    void Clear() {
        Text.clear();
        Count = 0;
    }
    void Append(std::string_view cell) {
        if (Count++ > 0)
            Text.push_back(Separator);
        Text.append(cell);
    }

    std::size_t CellCount() const { return Count; }
    // Cell i, which must be below CellCount.
    std::string_view Cell(std::size_t i) const;
    std::string_view LastCell() const;
    std::vector<std::string> Cells() const;

    // The cells separated by NUL characters; a row of no cells and a row of one empty cell both
    // give the empty string.
    const std::string& Packed() const { return Text; }
    std::string TakePacked() && { return std::move(Text); }

    bool operator==(const TDisplayRow&) const = default;

private:
    std::string Text;
    std::size_t Count = 0;
};

void PrintTo(const TDisplayRow& row, std::ostream* out);

using TDisplayRows = std::vector<TDisplayRow>;

// Virtual temperature (K) of air at temperature T (K), relative humidity U (%) and pressure p (mbar).
double CalcVirtualTemperature(double T, double U, double p);
// Altitude (m) after a layer from pressure p0 to p (mbar) at virtual temperature Tv (K), starting at z (m).
double CalcAltitude(double z, double p0, double p, double Tv);

// Advances the altitude state (metres; last pressure in mbar, NaN for none yet) by one record.
// A row whose temperature is at or below absolute zero, or whose humidity is too high for its
// pressure, integrates with the dry temperature when that is usable and otherwise leaves the
// altitude as it is; the state never takes a non-finite value.
void UpdateAltitude(const TUlvaneResult& record, double& altitude, double& lastPressure);

// The altitude as shown: fixed, one decimal, the user's decimal separator.
std::string AltitudeToStr(double altitude);

// Appends a channel value's cell as GetValueStrings writes it: fixed with the channel's decimals
// and the system's separator, or "Error".
void AppendValueCell(TDisplayRow& row, double value, int decimals);

// Advances a caller's altitude state record by record and appends each record's display row.
class TDisplayRowBuilder {
public:
    TDisplayRowBuilder(double& altitude, double& lastPressure)
        : Altitude(altitude), LastPressure(lastPressure) {}
    void Append(const TUlvaneResult& record, TDisplayRows& rows);

private:
    double& Altitude;
    double& LastPressure;
    TDisplayRow Scratch;
};

// Empties rows, then advances the state record by record and appends one display row per record.
void BuildDisplayRows(const TUlvaneResultList& records, double& altitude, double& lastPressure,
                      TDisplayRows& rows);
