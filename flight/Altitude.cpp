// Hypsometric altitude integration and the display rows of records.
#include "flight/Altitude.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <ostream>

#include "codec/CommonUtilities.h"

namespace {

// A layer temperature usable in the hypsometric equation: finite and above absolute zero.
bool IsUsableTemperature(double kelvin) {
    return std::isfinite(kelvin) && kelvin > 0.0;
}

bool IsUsablePressure(double millibar) {
    return std::isfinite(millibar) && millibar > 0.0;
}

// The virtual temperature when the humidity gives a meaningful one, else the dry temperature:
// a humidity too high for the pressure makes the denominator zero or negative.
double LayerTemperature(const TUlvaneResult& record, double kelvin, double pressure) {
    if (!record.HasHumidity())
        return kelvin;
    const double virtualKelvin = CalcVirtualTemperature(kelvin, record.GetHumidity(), pressure);
    return IsUsableTemperature(virtualKelvin) ? virtualKelvin : kelvin;
}

constexpr double PowersOfTen[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
// Scaled values stay below this, so that the product's rounding error stays far below the margin.
constexpr double LargestScaled = 1e12;
constexpr double NearWholeMargin = 1e-3;

// Appends FloatToStrFixed's text of value. A value within a thousandth of a unit of its last decimal
// from a multiple of that unit, as every value read from a text with those decimals is, lies so far
// from any halfway point that every rounding gives that multiple, which is written directly here;
// every other value takes FloatToStrFixed's exact rounding.
void AppendFixed(TDisplayRow& row, double value, int decimals, const TFormatSettings& settings) {
    if (decimals >= 0 && decimals < static_cast<int>(std::size(PowersOfTen))) {
        const double scaled = value * PowersOfTen[decimals];
        const double whole = std::nearbyint(scaled);
        if (std::abs(scaled) < LargestScaled && std::abs(scaled - whole) < NearWholeMargin) {
            auto units = static_cast<std::uint64_t>(std::abs(whole));
            // Digits from the last decimal backwards: at least one integer digit.
            char digits[24];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + units % 10);
                units /= 10;
            } while (units > 0 || count <= decimals);
            std::string text;
            if (whole != 0.0 && value < 0.0)
                text += '-';
            for (int i = count - 1; i >= decimals; --i)
                text += digits[i];
            if (decimals > 0) {
                text += settings.DecimalSeparator;
                for (int i = decimals - 1; i >= 0; --i)
                    text += digits[i];
            }
            row.Append(text);
            return;
        }
    }
    row.Append(FloatToStrFixed(value, decimals, settings));
}

} // namespace

double CalcVirtualTemperature(double T, double U, double p) {
    // The reference temperature here is 273 K exactly, not 273.15 K.
    const double e = (U / 100.0) * 6.11 * std::exp(5423.0 * (1.0 / 273.0 - 1.0 / T));
    return T / (1.0 - 0.378 * e / p);
}

double CalcAltitude(double z, double p0, double p, double Tv) {
    return z + 29.3 * Tv * std::log(p0 / p);
}

void UpdateAltitude(const TUlvaneResult& record, double& altitude, double& lastPressure) {
    if (record.HasErrorValue() || !record.HasPressure())
        return;
    const double pressure = record.GetPressure();
    // Values from frames and files pass the plausibility limits, so this only guards the state.
    if (!IsUsablePressure(pressure))
        return;
    if (record.HasTemperature() && !std::isnan(lastPressure)) {
        const double kelvin = CelsiusToKelvin(record.GetTemperature());
        if (IsUsableTemperature(kelvin)) {
            const double next =
                CalcAltitude(altitude, lastPressure, pressure, LayerTemperature(record, kelvin, pressure));
            if (std::isfinite(next))
                altitude = next;
        }
    }
    lastPressure = pressure;
}

TDisplayRow::TDisplayRow(std::initializer_list<std::string_view> cells) {
    for (const std::string_view cell : cells)
        Append(cell);
}

TDisplayRow::TDisplayRow(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells)
        Append(cell);
}

std::string_view TDisplayRow::Cell(std::size_t i) const {
    const std::string_view text = Text;
    std::size_t start = 0;
    for (; i > 0; --i)
        start = text.find(Separator, start) + 1;
    return text.substr(start, text.find(Separator, start) - start);
}

std::string_view TDisplayRow::LastCell() const {
    const std::string_view text = Text;
    const std::size_t separator = text.rfind(Separator);
    return separator == std::string_view::npos ? text : text.substr(separator + 1);
}

std::vector<std::string> TDisplayRow::Cells() const {
    std::vector<std::string> cells;
    cells.reserve(Count);
    for (std::size_t i = 0, start = 0; i < Count; ++i) {
        const std::size_t end = std::string_view(Text).find(Separator, start);
        cells.emplace_back(std::string_view(Text).substr(start, end - start));
        start = end + 1;
    }
    return cells;
}

void PrintTo(const TDisplayRow& row, std::ostream* out) {
    *out << '{';
    for (std::size_t i = 0; i < row.CellCount(); ++i)
        *out << (i > 0 ? ", \"" : "\"") << row.Cell(i) << '"';
    *out << '}';
}

void AppendValueCell(TDisplayRow& row, double value, int decimals) {
    if (IsErrorValue(value))
        row.Append("Error");
    else
        AppendFixed(row, value, decimals, GetSystemFormatSettings());
}

std::string AltitudeToStr(double altitude) {
    return FloatToStrFixed(altitude, 1, GetUserFormatSettings());
}

void TDisplayRowBuilder::Append(const TUlvaneResult& record, TDisplayRows& rows) {
    // The texts of GetValueStrings after the raw time, built here so that no row formats a raw time
    // only to drop it. The row is built in reused storage and copied out at its exact size: one
    // allocation per row, and no slack in a long flight's rows.
    TDisplayRow& row = Scratch;
    row.Clear();
    const TFormatSettings& settings = GetSystemFormatSettings();
    row.Append(TimeToStrLong(record.Time, settings));
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (record.IsChannelUsed(channel))
            AppendValueCell(row, record.Values[channel], record.GetDecimalPlaces(channel));
    UpdateAltitude(record, Altitude, LastPressure);
    row.Append(AltitudeToStr(Altitude));
    rows.push_back(row);
}

void BuildDisplayRows(const TUlvaneResultList& records, double& altitude, double& lastPressure,
                      TDisplayRows& rows) {
    rows.clear();
    rows.reserve(records.size());
    TDisplayRowBuilder builder(altitude, lastPressure);
    for (const auto& record : records)
        builder.Append(*record, rows);
}
