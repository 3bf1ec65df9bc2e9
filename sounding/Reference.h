// A reference sounding that a flight is compared with: the standard atmosphere, or a weather
// station's sounding imported from its text list or from a CSV file with named columns.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sounding/Sounding.h"

// A file that is no reference sounding; the message says what is wrong, in words for the user.
class EReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One level; a value the source leaves blank is NaN.
struct TReferenceLevel {
    double Pressure = NoValue;    // hPa
    double Height = NoValue;      // m above sea level
    double Temperature = NoValue; // degC
    double DewPoint = NoValue;    // degC
    double WindSpeed = NoValue;   // m/s
};

struct TReferenceSounding {
    // "72520 PIT Pittsburgh", and when it was taken, "12Z 16 Dec 2026"; either may be empty.
    std::string Station;
    std::string Time;
    // Highest pressure first; every level has a pressure and a temperature.
    std::vector<TReferenceLevel> Levels;

    // What the charts' legends call it: "Reference: station, time".
    std::string Legend() const;
    bool Empty() const { return Levels.empty(); }
};

// The standard atmosphere from sea level to 32 km, every 250 m, without dew point.
const TReferenceSounding& StandardAtmosphereSounding();

// The text list as the University of Wyoming's sounding pages give it: the fixed-width table of
// PRES HGHT TEMP DWPT ... with wind as SKNT (knots) or SPED (m/s), the station and time line above
// it, the station information block after it, HTML around it when a page was saved or pasted.
TReferenceSounding ReadWyomingText(std::string_view text);
// A CSV file (",", ";" or tab between fields, "." as the decimal point) whose first line names the
// columns: pressure, height or altitude, temperature and dew point, with their units in brackets
// (hPa, mbar, Pa; m, ft, km; degC, C, K, F). Lines starting with "#" before the names may give
// "# station: ..." and "# time: ...".
TReferenceSounding ReadReferenceCsv(std::string_view text);
// Either form, told apart by its contents.
TReferenceSounding ReadReferenceSounding(std::string_view text);

// Larger files are no sounding (a full one is some 30 kB as text, 300 kB as a web page).
inline constexpr std::size_t MaxReferenceFileSize = 4 * 1024 * 1024;
// Reads a file of either form; EReferenceError names the file and what is wrong with it.
TReferenceSounding LoadReferenceSounding(const std::string& path);

// The reference as the CSV form above, which ReadReferenceCsv reads back whole.
void WriteReferenceCsv(std::ostream& out, const TReferenceSounding& reference);

// The small file beside a data file that remembers the flight's reference: "flight.txt.reference".
std::string ReferenceSideFile(const std::string& dataFile);
// Writes (or, for an empty reference, removes) the side file; EExportError when it cannot.
void SaveReferenceSideFile(const std::string& dataFile, const TReferenceSounding& reference);
// The flight's remembered reference; empty when it has none. A damaged side file raises
// EReferenceError.
TReferenceSounding LoadReferenceSideFile(const std::string& dataFile);
