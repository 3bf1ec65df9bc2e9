// The page's JSON rows and summary, and the publisher that sends a sounding's news to the feed.
#include "web/FlightPublisher.h"

#include "codec/CommonUtilities.h"
#include "sounding/DisplayUnits.h"
#include "web/Json.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// "hh:mm:ss" of a time in seconds since 30 Dec 1899 (local time).
std::string ClockText(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    const long day = static_cast<long>(std::llround(seconds)) % 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", day / 3600, day / 60 % 60, day % 60);
    return text;
}

std::string DurationText(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    const long total = static_cast<long>(std::llround(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string Number(double value, int decimals) {
    std::string text;
    AppendJsonNumber(text, value, decimals);
    return text;
}

struct TItem {
    std::string Label;
    std::string Text;
};

// Leaves an item out while its quantity is not known, rather than showing a blank.
void AddItem(std::vector<TItem>& items, std::string label, bool known, std::string text) {
    items.push_back({std::move(label), known ? std::move(text) : std::string("not yet")});
}

void AppendMark(std::string& out, const char* kind, const char* label, double temperature, double pressure,
                bool& first) {
    if (!std::isfinite(temperature) || !std::isfinite(pressure))
        return;
    if (!first)
        out += ',';
    first = false;
    out += "{\"kind\":";
    AppendJsonString(out, kind);
    out += ",\"label\":";
    AppendJsonString(out, label);
    out += ",\"temp\":";
    AppendJsonNumber(out, temperature, 2);
    out += ",\"press\":";
    AppendJsonNumber(out, pressure, 1);
    out += '}';
}

} // namespace

std::string PageRowJson(const TSoundingPoint& point, double firstTime) {
    std::string out = "[";
    AppendJsonString(out, ClockText(point.Time));
    const auto add = [&out](double value, int decimals) {
        out += ',';
        AppendJsonNumber(out, value, decimals);
    };
    add(point.Time - firstTime, 1);
    add(point.Altitude, 1);
    add(point.Temperature, 2);
    add(point.Pressure, 2);
    add(point.Humidity, 1);
    add(point.DewPoint, 2);
    add(point.AscentRate, 2);
    add(point.PotentialTemperature, 2);
    add(point.EquivalentPotentialTemperature, 2);
    add(point.VirtualPotentialTemperature, 2);
    add(point.MixingRatio, 3);
    out += ']';
    return out;
}

namespace {

// The summary's quantities as text in the page's units.
class TUnitText {
public:
    explicit TUnitText(const TPageSettings& units) : Units(units) {}
    std::string Altitude(double metres) const {
        return Units.Feet ? Number(MetresToFeet(metres), 0) + " ft" : Number(metres, 0) + " m";
    }
    std::string Temperature(double celsius) const {
        return Units.Fahrenheit ? Number(CelsiusToFahrenheit(celsius), 1) + " \u00b0F"
                                : Number(celsius, 1) + " \u00b0C";
    }
    std::string Pressure(double millibar) const {
        return Units.InchesOfMercury ? Number(HectopascalsToInchesOfMercury(millibar), 2) + " inHg"
                                     : Number(millibar, 0) + " mbar";
    }
    std::string LapseRate(double kelvinPerKilometre) const {
        const double degrees = Units.Fahrenheit ? kelvinPerKilometre * 9.0 / 5.0 : kelvinPerKilometre;
        const double perUnit = Units.Feet ? degrees * MetresPerFoot : degrees;
        return Number(perUnit, 2) + (Units.Fahrenheit ? " \u00b0F" : " K") +
               (Units.Feet ? "/1000 ft" : "/km");
    }
    std::string Rate(double metresPerSecond) const {
        return Units.Feet ? Number(MetresToFeet(metresPerSecond), 1) + " ft/s"
                          : Number(metresPerSecond, 1) + " m/s";
    }

private:
    const TPageSettings& Units;
};

} // namespace

std::string PageDateText(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    try {
        static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const TDateTimeParts p = DecodeDateTime(seconds / 86400.0);
        return std::to_string(p.Day) + " " + Months[p.Month - 1] + " " + std::to_string(p.Year);
    } catch (const EConvertError&) {
        return {};
    }
}

std::string PageZoneText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64] = {};
    char offset[16] = {};
    std::strftime(name, sizeof name, "%Z", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    std::string zone = offset;
    if (zone.size() == 5)
        zone = "UTC" + zone.substr(0, 3) + ":" + zone.substr(3);
    return name[0] != '\0' && zone.find(name) == std::string::npos ? std::string(name) + ", " + zone : zone;
}

std::string PageSummaryJson(const TFlightSummary& s, const TPageSettings& units, double lastTime) {
    const TUnitText u(units);
    std::vector<TItem> items;
    items.push_back({"Frames received", std::to_string(s.FramesReceived)});
    AddItem(items, "Launch", std::isfinite(s.LaunchTime),
            ClockText(s.LaunchTime) + " at " + u.Altitude(s.LaunchAltitude));
    AddItem(items, "Highest so far", std::isfinite(s.MaxAltitude),
            u.Altitude(s.MaxAltitude) + " at " + ClockText(s.MaxAltitudeTime));
    AddItem(items, "Burst", std::isfinite(s.BurstAltitude),
            u.Altitude(s.BurstAltitude) + ", " + u.Pressure(s.BurstPressure) + " at " +
                ClockText(s.BurstTime));
    AddItem(items, "Coldest", std::isfinite(s.MinTemperature),
            u.Temperature(s.MinTemperature) + (std::isfinite(s.MinTemperatureAltitude)
                                                   ? " at " + u.Altitude(s.MinTemperatureAltitude)
                                                   : ""));
    AddItem(items, "Tropopause", std::isfinite(s.TropopauseAltitude),
            u.Altitude(s.TropopauseAltitude) + ", " + u.Pressure(s.TropopausePressure) + ", " +
                u.Temperature(s.TropopauseTemperature));
    AddItem(items, "Mean lapse rate", std::isfinite(s.MeanLapseRate), u.LapseRate(s.MeanLapseRate));
    AddItem(items, "Cloud base (LCL)", std::isfinite(s.LclPressure),
            (std::isfinite(s.LclAltitude) ? u.Altitude(s.LclAltitude) + ", " : std::string()) +
                u.Pressure(s.LclPressure));
    AddItem(items, "Mean ascent rate", std::isfinite(s.MeanAscentRate), u.Rate(s.MeanAscentRate));
    AddItem(items, "Duration", std::isfinite(s.Duration), DurationText(s.Duration));

    std::string out = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        AppendJsonString(out, items[i].Label);
        out += ',';
        AppendJsonString(out, items[i].Text);
        out += ']';
    }
    out += "],\"marks\":[";
    bool first = true;
    AppendMark(out, "tropopause", "Tropopause", s.TropopauseTemperature, s.TropopausePressure, first);
    AppendMark(out, "cloud-base", "Cloud base (LCL)", s.LclTemperature, s.LclPressure, first);
    out += "],\"date\":";
    AppendJsonString(out, PageDateText(lastTime));
    out += ",\"zone\":";
    AppendJsonString(out, PageZoneText());
    out += '}';
    return out;
}

void TFlightPublisher::Start(const TFlightInfo& info) {
    std::string header = "{\"name\":";
    AppendJsonString(header, info.Name);
    header += ",\"config\":";
    AppendJsonString(header, info.ConfigString);
    header += ",\"elevation\":";
    AppendJsonNumber(header, info.LaunchElevation, 0);
    header +=
        ",\"columns\":[\"time\",\"elapsed\",\"alt\",\"temp\",\"press\",\"rh\",\"dew\",\"rate\",\"theta\","
        "\"thetae\",\"thetav\",\"mixr\"]";
    if (!info.DataFile.empty()) {
        const std::string slot = SlotName(Slot);
        header += ",\"downloads\":{\"data\":\"" + slot + "/data.txt\",\"csv\":\"" + slot + "/flight.csv\"}";
    }
    header += '}';
    Published = 0;
    Feed.StartFlight(Slot, std::move(header), info.DataFile);
}

void TFlightPublisher::Publish(const TSounding& sounding) {
    const std::vector<TSoundingPoint>& points = sounding.Points();
    if (points.size() < Published)
        Published = 0;
    if (points.size() == Published)
        return;
    // A new row revises the ascent rates of the rows within half a window before it.
    std::size_t first = Published;
    if (first < points.size() && std::isfinite(points[first].Time))
        while (first > 0 && !(points[first - 1].Time < points[Published].Time - AscentRateHalfWindow - 1.0))
            --first;
    const double firstTime = points.front().Time;
    std::vector<std::string> rows;
    rows.reserve(points.size() - first);
    for (std::size_t i = first; i < points.size(); ++i)
        rows.push_back(PageRowJson(points[i], firstTime));
    Published = points.size();
    Feed.PublishRows(Slot, first, std::move(rows),
                     PageSummaryJson(sounding.Summary(), Units, points.back().Time));
}

void TFlightPublisher::Clear() {
    Published = 0;
    Feed.ClearFlight(Slot);
}
