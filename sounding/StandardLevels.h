// A flight and its reference side by side at the standard pressure levels, each value interpolated
// in the logarithm of pressure, as soundings are compared.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <vector>

#include "sounding/Reference.h"
#include "sounding/Sounding.h"

// hPa, from the ground upwards.
inline constexpr std::array<double, 16> StandardPressureLevels{1000.0, 925.0, 850.0, 700.0, 500.0, 400.0,
                                                               300.0,  250.0, 200.0, 150.0, 100.0, 70.0,
                                                               50.0,   30.0,  20.0,  10.0};

// One value along a profile; a NaN value is a gap that interpolation steps over.
struct TProfilePoint {
    double Pressure; // hPa
    double Value;
};

// The value at a pressure, linear in log-pressure between the nearest points with values either
// side of it; NaN outside the profile. The points may come in either order of pressure.
double InterpolateInLogPressure(std::span<const TProfilePoint> profile, double pressure);

struct TLevelValues {
    double Height = NoValue;      // m
    double Temperature = NoValue; // degC
    double DewPoint = NoValue;    // degC
};

struct TLevelComparison {
    double Pressure; // hPa
    TLevelValues Flight;
    TLevelValues Reference;
    // Flight minus reference; NaN where either is missing.
    TLevelValues Difference;
};

// The standard levels that both the flight's ascent and the reference reach, the flight's values
// from its ascent rows only. Without a reference (empty), the levels the ascent reaches.
std::vector<TLevelComparison> CompareAtStandardLevels(const TSounding& flight,
                                                      const TReferenceSounding& reference);

// The table as CSV: one header line of names with units, then a line per level; "." as the decimal
// point, missing values empty, CR LF line ends as the flight's CSV export has them.
void WriteStandardLevelsCsv(std::ostream& out, const std::vector<TLevelComparison>& levels);
