// The Ulvane sonde record's texts: column names, units and headers, value texts and data lines, and the
// values read back from a saved row.
#include "codec/UlvaneEdu.h"

#include "codec/UlvaneDigits.h"

#include <algorithm>
#include <string>
#include <vector>

using UlvaneDigits::TryReadSystemNumber;

namespace {

constexpr double MinimumDateTime = -657434.0; // 1 January 100
constexpr double EndDateTime = 2958466.0;     // the day after 31 December 9999

} // namespace

void TUlvaneResult::GetColumnNames(std::vector<std::string>& names) const {
    // Indexed by channel type ordinal. A null entry means the channel gets no column, and the
    // nulls must sit at the same ordinals as in GetColumnUnits, because GetColumnHeaders pairs the
    // two lists by position. A temperature on channel 2 yields "Ch2 T".
    static constexpr const char* Suffixes[] = {nullptr, " V", " T", " P", " U", " F", " PB", nullptr, " C"};
    names.clear();
    names.emplace_back("Raw Time");
    names.emplace_back("Time");
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (const char* suffix = Suffixes[ChannelTypes[channel]])
            names.push_back("Ch" + std::to_string(channel) + suffix);
}

void TUlvaneResult::GetColumnUnits(std::vector<std::string>& units) const {
    static constexpr const char* Units[] = {nullptr, "(volt)", "(degC)", "(mbar)", "(%RH)",
                                            "(Hz)",  "",       nullptr,  ""};
    units.clear();
    // Two empty units stand in for the two time columns and keep the channel units level with
    // their names.
    units.emplace_back();
    units.emplace_back();
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        if (const char* unit = Units[ChannelTypes[channel]])
            units.emplace_back(unit);
}

void TUlvaneResult::GetColumnHeaders(std::vector<std::string>& headers) const {
    std::vector<std::string> names, units;
    GetColumnNames(names);
    GetColumnUnits(units);
    headers.clear();
    for (std::size_t i = 0; i < std::min(names.size(), units.size()); ++i) {
        const std::string header = names[i] + " " + units[i];
        // The cast matters where char is signed: without it, bytes from 0x80 up would be negative
        // and count as blanks. Trimming turns "Raw Time " back into "Raw Time" when the unit is
        // empty.
        const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; };
        std::size_t first = 0, last = header.size();
        while (first < last && isBlank(header[first]))
            ++first;
        while (last > first && isBlank(header[last - 1]))
            --last;
        headers.push_back(header.substr(first, last - first));
    }
}

// The layout is the time as a number, the time as text, then one text per used channel.
// LoadValueStrings relies on this order, so change both together.
void TUlvaneResult::GetValueStrings(std::vector<std::string>& texts) const {
    const TFormatSettings& settings = GetSystemFormatSettings();
    texts.clear();
    texts.push_back(FloatToStrGeneral(Time, settings));
    texts.push_back(TimeToStrLong(Time, settings));
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        if (IsErrorValue(Values[channel]))
            texts.emplace_back("Error");
        else
            texts.push_back(FloatToStrFixed(Values[channel], GetDecimalPlaces(channel), settings));
    }
}

// The order of the tests decides: processed mode wins over the model, and um6B wins over the
// voltage rule. A raw temperature gets 2 places on um4C and 1 on um4A, but 0 in processed mode.
int TUlvaneResult::GetDecimalPlaces(int channel) const {
    if (!IsChannelAvailable(channel))
        throw EUlvaneInvalidChannelError("GetDecimalPlaces: Channel " + std::to_string(channel) +
                                         " is not available");
    const TChannelType type = ChannelTypes[channel];
    const bool sensor = type == ctTemperature || type == ctPressure || type == ctHumidity;
    if (Transmission == dtProcessed)
        return type == ctVoltage ? 3 : 0;
    if (Model == um6B)
        return 0;
    if (type == ctVoltage)
        return 3;
    if (sensor)
        return Model == um4C ? 2 : 1;
    return 0;
}

std::string TUlvaneResult::GetTimeString() const {
    return TimeToStrLong(Time, GetSystemFormatSettings());
}

std::string TUlvaneResult::GetDataLine() const {
    std::vector<std::string> texts;
    GetValueStrings(texts);
    std::string line;
    for (const std::string& text : texts)
        (line += text) += '\t';
    // Each text ends in a tab, so the raw frame becomes the last field. LoadValueStrings stops
    // after the used channels and does not read it back.
    return line += RawData;
}

// A row is accepted or dropped as a whole: one missing or unreadable channel clears the values
// already read. Time is written only from a good first field, so a caller reusing the record keeps
// its earlier time after a bad one.
void TUlvaneResult::LoadValueStrings(const std::vector<std::string>& items) {
    ClearValues();
    double time = 0.0;
    bool good = !items.empty() && TryReadSystemNumber(items[0], time) && time >= MinimumDateTime &&
                time < EndDateTime;
    if (good)
        Time = time;
    // Index 1 holds the time as text, which repeats item 0 and is skipped.
    std::size_t item = 2;
    for (int channel = FirstChannel; good && channel <= LastChannel; ++channel) {
        if (!IsChannelUsed(channel))
            continue;
        if (item >= items.size()) {
            good = false;
            break;
        }
        const std::string& text = items[item++];
        double value = ErrorValue;
        // "Error" counts as a good field and leaves value at ErrorValue; a failed parse ends the
        // loop through its condition.
        good = text == "Error" || TryReadSystemNumber(text, value);
        Values[channel] = value;
    }
    if (!good)
        ClearValues();
    ApplyValueLimits();
}
