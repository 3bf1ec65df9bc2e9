// The standard-levels table: log-pressure interpolation through the flight's ascent and the reference.
#include "sounding/StandardLevels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <ostream>

namespace {

// Missing values go into the profile as NaN, since InterpolateInLogPressure skips such gaps
// itself.
template <typename TRow, typename TGet>
std::vector<TProfilePoint> ProfileOf(const std::vector<TRow>& rows, TGet value) {
    std::vector<TProfilePoint> profile;
    profile.reserve(rows.size());
    for (const TRow& row : rows)
        profile.push_back({row.Pressure, value(row)});
    return profile;
}

// The ascent rows of a flight: each higher than every row before, so a profile upwards.
std::vector<TSoundingPoint> AscentOf(const TSounding& flight) {
    std::vector<TSoundingPoint> ascent;
    const auto& points = flight.Points();
    // Rows without a finite pressure stay out, so that Reaches never orders by NaN. The newest row
    // of a flight counts as ascent only once it has settled.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (flight.IsAscentRow(i) && std::isfinite(points[i].Pressure))
            ascent.push_back(points[i]);
    return ascent;
}

// Each quantity is interpolated through its own profile, so a row that lacks only a dew point
// still serves height and temperature. The three values of a level may therefore come from
// different pairs of rows.
template <typename TRow>
TLevelValues ValuesAt(const std::vector<TRow>& rows, double pressure) {
    const auto at = [&rows, pressure](auto value) {
        const std::vector<TProfilePoint> profile = ProfileOf(rows, value);
        return InterpolateInLogPressure(profile, pressure);
    };
    return {at([](const TRow& r) {
                // The branch is chosen at compile time because a row type without Height would not
                // compile with the first return.
                if constexpr (requires { r.Height; })
                    return r.Height;
                else
                    return r.Altitude;
            }),
            at([](const TRow& r) { return r.Temperature; }), at([](const TRow& r) { return r.DewPoint; })};
}

// Both ends count as reached. Only the pressures of the rows are tested, so a quantity with gaps
// at an end can still be NaN at a level that passes.
template <typename TRow>
bool Reaches(const std::vector<TRow>& rows, double pressure) {
    if (rows.empty())
        return false;
    const auto [low, high] = std::minmax_element(
        rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Pressure < b.Pressure; });
    return pressure >= low->Pressure && pressure <= high->Pressure;
}

void Write(std::ostream& out, double value, int decimals, bool first = false) {
    if (!first)
        out << ',';
    // The comma is already out, so a missing value leaves an empty field and later columns keep
    // their place.
    if (!std::isfinite(value))
        return;
    char text[64];
    // to_chars ignores the locale, which keeps the decimal point a "." everywhere.
    const auto result =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
    std::string number(text, result.ptr);
    // Rounding can leave a negative zero: -0.04 at one decimal gives "-0.0", which holds only "-",
    // "0" and ".", so the sign is removed and "0.0" is written.
    if (number.find_first_not_of("-0.") == std::string::npos && number.front() == '-')
        number.erase(0, 1);
    out << number;
}

} // namespace

double InterpolateInLogPressure(std::span<const TProfilePoint> profile, double pressure) {
    if (!(pressure > 0.0))
        return NoValue;
    const TProfilePoint* below = nullptr; // the nearest point at a higher pressure
    const TProfilePoint* above = nullptr; // the nearest point at a lower pressure
    for (const TProfilePoint& point : profile) {
        if (!std::isfinite(point.Value) || !(point.Pressure > 0.0))
            continue;
        // An exact hit needs no neighbour on the other side, so the lowest and highest points of a
        // profile still give a value.
        if (point.Pressure == pressure)
            return point.Value;
        if (point.Pressure > pressure && (!below || point.Pressure < below->Pressure))
            below = &point;
        if (point.Pressure < pressure && (!above || point.Pressure > above->Pressure))
            above = &point;
    }
    // With points on one side only the result would be an extrapolation, so it stays NaN.
    if (!below || !above)
        return NoValue;
    // For 850 hPa between 900 and 800 hPa the fraction is ln(900/850) / ln(900/800) = 0.485, so
    // heights of 1000 and 2000 m give about 1485 m.
    const double fraction =
        std::log(below->Pressure / pressure) / std::log(below->Pressure / above->Pressure);
    return below->Value + fraction * (above->Value - below->Value);
}

std::vector<TLevelComparison> CompareAtStandardLevels(const TSounding& flight,
                                                      const TReferenceSounding& reference) {
    const std::vector<TSoundingPoint> ascent = AscentOf(flight);
    std::vector<TLevelComparison> table;
    for (const double pressure : StandardPressureLevels) {
        if (!Reaches(ascent, pressure) || (!reference.Empty() && !Reaches(reference.Levels, pressure)))
            continue;
        // Reference and Difference start as all NaN, so without a reference their six CSV fields
        // come out empty.
        TLevelComparison level{pressure, ValuesAt(ascent, pressure), {}, {}};
        if (!reference.Empty()) {
            level.Reference = ValuesAt(reference.Levels, pressure);
            level.Difference = {level.Flight.Height - level.Reference.Height,
                                level.Flight.Temperature - level.Reference.Temperature,
                                level.Flight.DewPoint - level.Reference.DewPoint};
        }
        table.push_back(level);
    }
    return table;
}

void WriteStandardLevelsCsv(std::ostream& out, const std::vector<TLevelComparison>& levels) {
    out << "Pressure (hPa),Flight height (m),Flight temperature (degC),Flight dew point (degC),"
           "Reference height (m),Reference temperature (degC),Reference dew point (degC),"
           "Height difference (m),Temperature difference (K),Dew point difference (K)\r\n";
    for (const TLevelComparison& level : levels) {
        Write(out, level.Pressure, 0, true);
        // The order here, and of the three writes inside, must match the header line.
        for (const TLevelValues* values : {&level.Flight, &level.Reference, &level.Difference}) {
            Write(out, values->Height, 1);
            Write(out, values->Temperature, 2);
            Write(out, values->DewPoint, 2);
        }
        out << "\r\n";
    }
}
