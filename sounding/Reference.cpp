// Reading reference soundings: the stations' text list and named-column CSV, checked value by value,
// and the side file that keeps a flight's reference beside its data file.
#include "sounding/Reference.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>

#include "flight/StandardAtmosphere.h"
#include "sounding/Export.h"

namespace {

// A knot is 1852 m an hour: 1852 / 3600 = 0.514444 m/s.
constexpr double MetresPerSecondPerKnot = 0.514444;
constexpr double StandardTop = 32000.0; // m
constexpr double StandardStep = 250.0;  // m

// Returns a copy, so the result stays valid after the text behind the view is gone. Text of
// nothing but blanks gives an empty string; once a first character is found, the search for the
// last one cannot fail.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 0x7f would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Printable text only, so that a name read from a file cannot break a line of the side file.
std::string Printable(std::string text) {
    // Control characters turn into spaces before the trimming, so those at either end disappear as
    // well. "PIT\n12Z" becomes "PIT 12Z", while bytes from 0x80 up stay, which keeps UTF-8 names
    // whole.
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
    return Trimmed(text);
}

// The lines are views into the caller's text, which must outlive them. Blank lines are kept so
// that an index plus one is the line number LineError reports; a final newline adds no line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Files are read in binary, so the carriage return of a Windows line end is still there
        // and would otherwise count as part of the last field.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A number as the files write it; nullopt for text that is no number, NaN for a blank field.
std::optional<double> Number(std::string_view field) {
    const std::string text = Trimmed(field);
    if (text.empty())
        return NoValue;
    const char* begin = text.data();
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
    if (*begin == '+')
        ++begin;
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // The whole text has to be used up, so "12.5x" and "12,5" are refused instead of read as 12.5
    // and 12. std::from_chars also accepts "nan" and "inf"; the finite check turns those away,
    // which leaves NaN to mean a blank field.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes the index from zero and shows it from one, as editors count lines.
std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line + 1) + ": " + what;
}

std::string Shown(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// A level whose values no sounding can have comes from a wrong column or unit: say which.
void CheckLevel(const TReferenceLevel& level, std::size_t line) {
    // Written as a negated range so that NaN fails too: a level must have a pressure, while its
    // other values may be missing. Pressures in Pa under a heading without a unit end here, as
    // 101325 is far above 1100.
    if (!(level.Pressure > 0.0 && level.Pressure <= 1100.0))
        throw EReferenceError(LineError(line, "a pressure of " + Shown(level.Pressure) +
                                                  " hPa is not possible; is its unit right?"));
    // A missing value passes, since NaN only means that the field was blank. A temperature in
    // kelvin without its unit, such as 288.15, is above 70 and is refused.
    const auto checkTemperature = [line](double value, const char* name) {
        if (std::isfinite(value) && (value < -130.0 || value > 70.0))
            throw EReferenceError(LineError(line, std::string("a ") + name + " of " + Shown(value) +
                                                      " degC is not possible; is its unit right?"));
    };
    checkTemperature(level.Temperature, "temperature");
    checkTemperature(level.DewPoint, "dew point");
    if (std::isfinite(level.Height) && (level.Height < -1000.0 || level.Height > 60000.0))
        throw EReferenceError(
            LineError(line, "a height of " + Shown(level.Height) + " m is not possible; is its unit right?"));
}

// The levels as one profile upwards: highest pressure first, each level above the one before, so
// that a descent or a repeated level in the file cannot fold the line back on itself.
std::vector<TReferenceLevel> Profile(std::vector<TReferenceLevel> levels) {
    // Levels without a temperature go first, so that the direction is judged, and the two-level
    // minimum counted, on levels that can be drawn.
    levels.erase(std::remove_if(levels.begin(), levels.end(),
                                [](const TReferenceLevel& l) { return !std::isfinite(l.Temperature); }),
                 levels.end());
    // The direction is judged by the two ends alone: a file that starts at 300 hPa and ends at
    // 1000 hPa is turned round. The size check must come first, as front and back need a level to
    // refer to.
    if (levels.size() >= 2 && levels.front().Pressure < levels.back().Pressure)
        std::reverse(levels.begin(), levels.end());
    // Keeps a level when its pressure is strictly below that of the last one kept. From 1000, 850,
    // 860, 850, 700 hPa the profile takes 1000, 850 and 700. This relies on finite pressures,
    // which CheckLevel has seen to.
    std::vector<TReferenceLevel> profile;
    for (const TReferenceLevel& level : levels)
        if (profile.empty() || level.Pressure < profile.back().Pressure)
            profile.push_back(level);
    if (profile.size() < 2)
        throw EReferenceError("it holds fewer than two levels with both a pressure and a temperature, "
                              "so there is nothing to draw");
    return profile;
}

// ---- The text list ----

// The page's text without its tags and with the few entities that sounding pages use.
std::string WithoutHtml(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    bool inTag = false;
    // Tag characters are dropped without a space in their place, so the fixed columns of the table
    // stay aligned. A '>' outside a tag is ordinary text and is kept.
    for (const char c : text) {
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            plain.push_back(c);
    }
    // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;" and not as
    // "<". If it came first, its result would be taken for another entity.
    constexpr std::pair<std::string_view, std::string_view> Entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, character] : Entities)
        for (auto at = plain.find(entity); at != std::string::npos; at = plain.find(entity, at + 1))
            plain.replace(at, entity.size(), character);
    return plain;
}

// The numbers are right-aligned under their names and may be wider than them, so a field starts
// where the previous name ended. With PRES ending at 7 and HGHT at 14, the height is read from
// positions 7 to 13.
struct TColumn {
    std::string Name;
    std::size_t Begin; // the field runs from the end of the name before it to the end of its own
    std::size_t End;
};

// The table's columns when the line is its header of names; empty when it is not.
std::vector<TColumn> HeaderColumns(std::string_view line) {
    // A line with a comma, semicolon or tab is left to the CSV reader, even if its columns are
    // called PRES and TEMP.
    if (line.find_first_of(",;\t") != std::string_view::npos)
        return {};
    std::vector<TColumn> columns;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
        // The last name has no space after it; the search then gives npos, which the minimum
        // brings back to the end of the line.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        columns.push_back(
            {std::string(line.substr(at, end - at)), columns.empty() ? 0 : columns.back().End, end});
        at = end;
    }
    const auto has = [&columns](const char* name) {
        return std::any_of(columns.begin(), columns.end(),
                           [name](const TColumn& c) { return c.Name == name; });
    };
    // The names must match exactly, capitals included, so prose that mentions a temperature is not
    // taken for the header. Both are required because a level without either cannot be drawn.
    return has("PRES") && has("TEMP") ? columns : std::vector<TColumn>{};
}

std::optional<std::size_t> FindHeader(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!HeaderColumns(lines[i]).empty())
            return i;
    return std::nullopt;
}

// A blank line is not a rule; callers that want to skip both test for each.
bool IsRule(std::string_view line) {
    const std::string text = Trimmed(line);
    return !text.empty() && text.find_first_not_of('-') == std::string::npos;
}

// The fields of one row by the header's columns; a line too short for a column leaves it blank.
struct TRowReader {
    // Held by reference: the columns must outlive the reader, and there must be at least one,
    // since IsTableRow takes the first.
    const std::vector<TColumn>& Columns;

    // Three outcomes: nullopt when the table has no such column, NaN when the field is blank or
    // beyond the end of the line, and an exception when it holds text that is no number.
    // WyomingLevel needs the first two kept apart to choose the wind column.
    std::optional<double> Field(std::string_view line, const char* name, std::size_t lineIndex) const {
        for (const TColumn& column : Columns) {
            if (column.Name != name)
                continue;
            if (column.Begin >= line.size())
                return NoValue;
            // substr stops at the end of the line, so a row that ends inside the column still
            // gives the part that is there.
            const std::string_view field = line.substr(column.Begin, column.End - column.Begin);
            const std::optional<double> value = Number(field);
            if (!value)
                throw EReferenceError(LineError(lineIndex, "\"" + Trimmed(field) + "\" in column " + name +
                                                               " is not a number"));
            return value;
        }
        return std::nullopt;
    }
};

TReferenceLevel WyomingLevel(const TRowReader& row, std::string_view line, std::size_t index) {
    // A column the table lacks and a field left blank both become a missing value here.
    const auto value = [&](const char* name) { return row.Field(line, name, index).value_or(NoValue); };
    TReferenceLevel level{value("PRES"), value("HGHT"), value("TEMP"), value("DWPT"), NoValue};
    // The choice goes by which column exists, not by its value: a blank SKNT field leaves the wind
    // missing without a look at SPED. 10 knots become 5.14444 m/s.
    if (const auto knots = row.Field(line, "SKNT", index))
        level.WindSpeed = *knots * MetresPerSecondPerKnot;
    else if (const auto speed = row.Field(line, "SPED", index))
        level.WindSpeed = *speed;
    return level;
}

// A row of the table starts with its pressure; the line after the last row does not.
bool IsTableRow(const TRowReader& row, std::string_view line) {
    // Reads the first column whatever its name. A blank field gives NaN and a word gives nullopt;
    // neither makes a row, so the table ends at the first such line.
    const std::string_view first = line.substr(0, std::min(line.size(), row.Columns.front().End));
    const std::optional<double> pressure = Number(first);
    return pressure && std::isfinite(*pressure);
}

// "Station identifier: PIT" and the like, from the block after the table.
std::string InformationValue(const std::vector<std::string_view>& lines, std::size_t from,
                             std::string_view name) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        // The colon must follow the name at once, so a longer label that merely begins with the
        // same words does not match. The size check comes first and keeps the index of the colon
        // inside the line.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
            return Printable(line.substr(name.size() + 1));
    }
    return {};
}

// The station and time from the line above the table ("72520 PIT Pittsburgh Observations at 12Z
// 16 Dec 2026"), or else from the station information block.
void ReadStation(const std::vector<std::string_view>& lines, std::size_t header, std::size_t after,
                 TReferenceSounding& reference) {
    // Walks upwards from the header; testing before decrementing lets the unsigned index stop at
    // zero without wrapping round.
    for (std::size_t i = header; i-- > 0;) {
        const std::string line = Printable(std::string(lines[i]));
        if (line.empty() || IsRule(line))
            continue;
        const std::string marker = " Observations at ";
        if (const auto at = line.find(marker); at != std::string::npos) {
            reference.Station = Trimmed(line.substr(0, at));
            reference.Time = Trimmed(line.substr(at + marker.size()));
        }
        // Only the nearest line that is neither blank nor a rule is considered, with or without
        // the marker, so text further up the page is never taken for the title.
        break;
    }
    if (reference.Station.empty()) {
        const std::string number = InformationValue(lines, after, "Station number");
        const std::string identifier = InformationValue(lines, after, "Station identifier");
        // Trimming removes the joining space when just one of the two was found, and leaves the
        // station empty when neither was.
        reference.Station = Trimmed(number + " " + identifier);
    }
    if (reference.Time.empty())
        reference.Time = InformationValue(lines, after, "Observation time");
}

// ---- CSV ----

enum class TQuantity { Pressure, Height, Temperature, DewPoint, WindSpeed };

struct TCsvColumn {
    TQuantity Quantity;
    std::size_t Index;
    double Scale = 1.0;
    double Offset = 0.0; // added after scaling
};

char Separator(std::string_view header) {
    const char candidates[] = {',', ';', '\t'};
    // Picks the candidate that occurs most often in the header. On a tie the first wins, so a
    // header with none of them is split at commas and gives a single field.
    return *std::max_element(std::begin(candidates), std::end(candidates), [header](char a, char b) {
        return std::count(header.begin(), header.end(), a) < std::count(header.begin(), header.end(), b);
    });
}

// Empty fields keep their place, the last one included: "a,,b," gives four fields. The indexes in
// TCsvColumn depend on that.
std::vector<std::string> Fields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const auto end = line.find(separator, at);
        std::string field = Trimmed(line.substr(at, end == std::string_view::npos ? end : end - at));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = Trimmed(std::string_view(field).substr(1, field.size() - 2));
        fields.push_back(std::move(field));
        if (end == std::string_view::npos)
            return fields;
        at = end + 1;
    }
}

// Expects a lower-case name without its unit. The one- and two-letter names must match whole,
// since as prefixes "t" would claim "time" and "p" any word that starts with it. "dew point
// temperature" is a dew point because only the start of the name counts.
std::optional<TQuantity> QuantityNamed(const std::string& name) {
    const auto starts = [&name](std::string_view prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("pres") || name == "p")
        return TQuantity::Pressure;
    if (starts("hght") || starts("height") || starts("geopotential height") || starts("alt") || name == "z")
        return TQuantity::Height;
    if (starts("temp") || name == "t")
        return TQuantity::Temperature;
    if (starts("dwpt") || starts("dew") || name == "td")
        return TQuantity::DewPoint;
    if (starts("sped") || starts("wind speed"))
        return TQuantity::WindSpeed;
    return std::nullopt;
}

// The scale and offset that bring a column's unit to hPa, m, degC or m/s.
std::pair<double, double> UnitOf(TQuantity quantity, const std::string& unit, const std::string& name) {
    struct TUnit {
        TQuantity Quantity;
        const char* Name;
        double Scale;
        double Offset;
    };
    // A value becomes value * Scale + Offset. For Fahrenheit, (F - 32) * 5/9 is multiplied out: 50
    // gives 27.78 - 17.78 = 10 degC. The bytes before c and f stand in a literal of their own
    // because c and f are hex digits and would be read into the escape.
    static const TUnit Units[] = {
        {TQuantity::Pressure, "hpa", 1.0, 0.0},
        {TQuantity::Pressure, "mbar", 1.0, 0.0},
        {TQuantity::Pressure, "mb", 1.0, 0.0},
        {TQuantity::Pressure, "pa", 0.01, 0.0},
        {TQuantity::Pressure, "kpa", 10.0, 0.0},
        {TQuantity::Height, "m", 1.0, 0.0},
        {TQuantity::Height, "km", 1000.0, 0.0},
        {TQuantity::Height, "ft", 0.3048, 0.0},
        {TQuantity::Temperature, "c", 1.0, 0.0},
        {TQuantity::Temperature, "degc", 1.0, 0.0},
        {TQuantity::Temperature,
         "\xc2\xb0"
         "c",
         1.0, 0.0},
        {TQuantity::Temperature, "k", 1.0, -273.15},
        {TQuantity::Temperature, "f", 5.0 / 9.0, -160.0 / 9.0},
        {TQuantity::Temperature, "degf", 5.0 / 9.0, -160.0 / 9.0},
        {TQuantity::Temperature,
         "\xc2\xb0"
         "f",
         5.0 / 9.0, -160.0 / 9.0},
        {TQuantity::WindSpeed, "m/s", 1.0, 0.0},
        {TQuantity::WindSpeed, "kt", MetresPerSecondPerKnot, 0.0},
        {TQuantity::WindSpeed, "knot", MetresPerSecondPerKnot, 0.0},
    };
    // A column without a unit is taken to be in the program's own units already; CheckLevel then
    // catches many of the wrong guesses.
    if (unit.empty())
        return {1.0, 0.0};
    // A dew point is a temperature and takes the same units.
    const TQuantity kind = quantity == TQuantity::DewPoint ? TQuantity::Temperature : quantity;
    for (const TUnit& u : Units)
        if (u.Quantity == kind && unit == u.Name)
            return {u.Scale, u.Offset};
    throw EReferenceError("the unit \"" + unit + "\" of column \"" + name +
                          "\" is not one this program knows");
}

std::vector<TCsvColumn> CsvColumns(const std::vector<std::string>& names) {
    std::vector<TCsvColumn> columns;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = Lower(names[i]);
        std::string unit;
        // "Pressure (Pa)" splits into the name "pressure" and the unit "pa". Without a closing
        // bracket the rest of the name is the unit.
        if (const auto open = name.find_first_of("(["); open != std::string::npos) {
            const auto close = name.find_first_of(")]", open);
            unit = Trimmed(std::string_view(name).substr(
                open + 1, close == std::string::npos ? close : close - open - 1));
            name = Trimmed(std::string_view(name).substr(0, open));
        }
        const std::optional<TQuantity> quantity = QuantityNamed(name);
        // The first column of a quantity wins. Later ones and unknown columns are passed over
        // before their unit is looked up, so an unfamiliar unit there does not refuse the file.
        if (!quantity || std::any_of(columns.begin(), columns.end(),
                                     [&](const TCsvColumn& c) { return c.Quantity == *quantity; }))
            continue;
        const auto [scale, offset] = UnitOf(*quantity, unit, names[i]);
        columns.push_back({*quantity, i, scale, offset});
    }
    // Height, dew point and wind speed may be absent; these two may not, as Profile keeps no level
    // without them.
    for (const auto& [quantity, name] :
         {std::pair{TQuantity::Pressure, "pressure"}, std::pair{TQuantity::Temperature, "temperature"}})
        if (std::none_of(columns.begin(), columns.end(),
                         [q = quantity](const TCsvColumn& c) { return c.Quantity == q; }))
            throw EReferenceError(std::string("its first line names no ") + name +
                                  " column (a CSV file needs columns named pressure and temperature)");
    return columns;
}

TReferenceLevel CsvLevel(const std::vector<TCsvColumn>& columns, const std::vector<std::string>& fields,
                         std::size_t line) {
    TReferenceLevel level;
    for (const TCsvColumn& column : columns) {
        // A row may be shorter than the header; the quantities it does not reach keep the value a
        // new level starts with.
        if (column.Index >= fields.size())
            continue;
        const std::optional<double> number = Number(fields[column.Index]);
        if (!number)
            throw EReferenceError(LineError(line, "\"" + fields[column.Index] + "\" is not a number"));
        // Scale first, then offset, as UnitOf states them: 101325 Pa * 0.01 is 1013.25 hPa. A
        // blank field is NaN and stays NaN through both.
        const double value = *number * column.Scale + column.Offset;
        switch (column.Quantity) {
        case TQuantity::Pressure:
            level.Pressure = value;
            break;
        case TQuantity::Height:
            level.Height = value;
            break;
        case TQuantity::Temperature:
            level.Temperature = value;
            break;
        case TQuantity::DewPoint:
            level.DewPoint = value;
            break;
        case TQuantity::WindSpeed:
            level.WindSpeed = value;
            break;
        }
    }
    return level;
}

void ReadCsvComment(std::string_view line, TReferenceSounding& reference) {
    // The line must start with its '#', which is cut off here; the caller trims and checks it
    // first.
    const std::string text = Trimmed(line.substr(1));
    // Splits at the first colon only, so a time such as "12:00" keeps its own. Other keys are
    // ignored, and a repeated key replaces the earlier value.
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return;
    const std::string key = Lower(Trimmed(std::string_view(text).substr(0, colon)));
    const std::string value = Printable(text.substr(colon + 1));
    if (key == "station")
        reference.Station = value;
    else if (key == "time")
        reference.Time = value;
}

// The shortest text that reads back as the same value, so the side file keeps a reference exactly.
void WriteNumber(std::ostream& out, double value) {
    // A missing value is written as an empty field, which Number reads back as missing.
    if (!std::isfinite(value))
        return;
    // std::to_chars ignores the locale and the stream's format, so the decimal separator stays a
    // point and cannot clash with the commas. The shortest form of a double needs far fewer than
    // 64 characters.
    char text[64];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    out.write(text, result.ptr - text);
}

} // namespace

std::string TReferenceSounding::Legend() const {
    if (Station.empty() && Time.empty())
        return "Reference sounding";
    // One of the two is empty here, so joining them gives the other without a stray comma.
    if (Station.empty() || Time.empty())
        return Station + Time;
    return Station + ", " + Time;
}

const TReferenceSounding& StandardAtmosphereSounding() {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const TReferenceSounding standard = [] {
        TReferenceSounding reference{"Standard atmosphere (1976)", {}, {}};
        // Multiples of 250 are exact in a double, so the loop reaches 32000 m itself: 32000 / 250
        // + 1 = 129 levels.
        for (double height = 0.0; height <= StandardTop; height += StandardStep)
            reference.Levels.push_back(
                {StandardPressureAt(height), height, StandardTemperatureAt(height), NoValue, NoValue});
        return reference;
    }();
    return standard;
}

TReferenceSounding ReadWyomingText(std::string_view text) {
    // The lines are views into this string, so it has to stay alive until the last of them has
    // been read.
    const std::string plain = WithoutHtml(text);
    const std::vector<std::string_view> lines = Lines(plain);
    const std::optional<std::size_t> header = FindHeader(lines);
    if (!header)
        throw EReferenceError("no table with the columns PRES and TEMP was found in it");
    const std::vector<TColumn> columns = HeaderColumns(lines[*header]);
    const TRowReader row{columns};
    std::size_t i = *header + 1;
    // The units line and the rules between the names and the first row.
    while (i < lines.size() && !IsTableRow(row, lines[i]) &&
           (IsRule(lines[i]) || lines[i].find_first_of("0123456789") == std::string_view::npos))
        ++i;
    std::vector<TReferenceLevel> levels;
    // The first line that is no row ends the table, and its index tells ReadStation where to look
    // for the information block. With no rows at all, Profile reports that there is nothing to
    // draw.
    for (; i < lines.size() && IsTableRow(row, lines[i]); ++i) {
        const TReferenceLevel level = WyomingLevel(row, lines[i], i);
        CheckLevel(level, i);
        levels.push_back(level);
    }
    TReferenceSounding reference;
    ReadStation(lines, *header, i, reference);
    reference.Levels = Profile(std::move(levels));
    return reference;
}

TReferenceSounding ReadReferenceCsv(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    TReferenceSounding reference;
    std::size_t i = 0;
    // Blank lines and '#' lines before the header are consumed here; the first other line must
    // name the columns.
    for (; i < lines.size() && (Trimmed(lines[i]).empty() || Trimmed(lines[i]).front() == '#'); ++i)
        if (!Trimmed(lines[i]).empty())
            ReadCsvComment(Trimmed(lines[i]), reference);
    if (i == lines.size())
        throw EReferenceError("it is empty");
    const char separator = Separator(lines[i]);
    const std::vector<TCsvColumn> columns = CsvColumns(Fields(lines[i], separator));
    std::vector<TReferenceLevel> levels;
    for (++i; i < lines.size(); ++i) {
        if (Trimmed(lines[i]).empty())
            continue;
        TReferenceLevel level = CsvLevel(columns, Fields(lines[i], separator), i);
        // A row without a pressure cannot be placed in the profile and is skipped. This must come
        // before CheckLevel, which would refuse the whole file over it.
        if (!std::isfinite(level.Pressure))
            continue;
        CheckLevel(level, i);
        levels.push_back(level);
    }
    reference.Levels = Profile(std::move(levels));
    return reference;
}

// A header with PRES and TEMP decides for the text list; everything else is tried as CSV. Tags are
// removed just for this test, and the CSV reader gets the original text, where a '<' may be part
// of a field.
TReferenceSounding ReadReferenceSounding(std::string_view text) {
    const std::string plain = WithoutHtml(text);
    return FindHeader(Lines(plain)) ? ReadWyomingText(text) : ReadReferenceCsv(text);
}

TReferenceSounding LoadReferenceSounding(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EReferenceError(path + " cannot be opened: " + std::strerror(errno));
    // Room for one byte more than the limit tells a file of exactly the largest size from a longer
    // one, without reading the rest of the longer one.
    std::string text(MaxReferenceFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching the end before the buffer is full sets the fail bit, which is the normal case here,
    // so only bad is tested and gcount gives the true length.
    if (file.bad())
        throw EReferenceError(path + " cannot be read: " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > MaxReferenceFileSize)
        throw EReferenceError(path + " is larger than 4 MB, which no sounding is; nothing was imported.");
    // The readers throw fragments such as "it is empty"; the path and the rest of the sentence are
    // added here.
    try {
        return ReadReferenceSounding(text);
    } catch (const EReferenceError& error) {
        throw EReferenceError(path + " is no sounding this program can read: " + error.what() +
                              ". Nothing was imported.");
    }
}

void WriteReferenceCsv(std::ostream& out, const TReferenceSounding& reference) {
    out << "# station: " << Printable(reference.Station) << "\n# time: " << Printable(reference.Time) << '\n';
    // Names and units are ones that CsvColumns knows, each with scale 1 and offset 0, so reading
    // the file back does no arithmetic on the values. A change here has to keep both true.
    out << "Pressure (hPa),Height (m),Temperature (degC),Dew point (degC),Wind speed (m/s)\n";
    for (const TReferenceLevel& level : reference.Levels) {
        WriteNumber(out, level.Pressure);
        out << ',';
        WriteNumber(out, level.Height);
        out << ',';
        WriteNumber(out, level.Temperature);
        out << ',';
        WriteNumber(out, level.DewPoint);
        out << ',';
        WriteNumber(out, level.WindSpeed);
        out << '\n';
    }
}

std::string ReferenceSideFile(const std::string& dataFile) {
    return dataFile + ".reference";
}

// Saving an empty reference deletes the side file, so that a reference taken away does not come
// back with the flight. Removing a file that does not exist is no error to
// std::filesystem::remove.
void SaveReferenceSideFile(const std::string& dataFile, const TReferenceSounding& reference) {
    const std::string path = ReferenceSideFile(dataFile);
    if (reference.Empty()) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
            throw EExportError(path + " cannot be removed: " + error.message());
        return;
    }
    WriteFileSafely(path, [&reference](std::ostream& out) { WriteReferenceCsv(out, reference); });
}

TReferenceSounding LoadReferenceSideFile(const std::string& dataFile) {
    const std::string path = ReferenceSideFile(dataFile);
    std::error_code error;
    // A flight without a side file simply has no reference, so an empty one is returned. A side
    // file that exists but cannot be read still throws EReferenceError.
    if (!std::filesystem::exists(path, error))
        return {};
    return LoadReferenceSounding(path);
}
