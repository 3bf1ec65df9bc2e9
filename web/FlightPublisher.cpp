// The page's JSON rows and summary, and the publisher that sends a sounding's news to the feed.
#include "web/FlightPublisher.h"

#include "codec/CommonUtilities.h"
#include "sounding/Presentation.h"
#include "sounding/Smoothing.h"
#include "web/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Turns a sounding into the JSON that the shared page reads and pushes it into one slot of the
// feed. Start sends a header naming the columns, then Publish turns new and changed points into
// rows through PageRowJson, adds the summary from PageSummaryJson and hands both over in one call.
// Two counters, the rows sent and the sounding revision they came from, tell Publish where to
// resume; Start and Clear reset them. The order of the header's columns and that of the row's
// values must stay the same.
void AppendMark(std::string& out, const char* kind, const char* label, double temperature, double pressure,
                bool& first) {
    // A mark needs both coordinates to be placed on the diagram, so one missing value drops the
    // whole mark and leaves first untouched for the next one.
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

// The row's doubtful values as received, for the page to mark: null when there are none, else
// {"names":"temperature, pressure","temp":...,"press":...,"rh":...,"alt":...}.
void AppendDoubtful(std::string& out, const TSoundingPoint& point) {
    if (point.Doubtful == 0) {
        out += "null";
        return;
    }
    out += "{\"names\":";
    AppendJsonString(out, DoubtfulValueNames(point.Doubtful));
    // The leading comma is right in all cases because "names" has already been written.
    const auto add = [&](const char* name, double value, int decimals) {
        out += ",\"";
        out += name;
        out += "\":";
        AppendJsonNumber(out, value, decimals);
    };
    if ((point.Doubtful & DoubtfulTemperature) != 0)
        add("temp", point.Received.Temperature, 2);
    if ((point.Doubtful & DoubtfulPressure) != 0)
        add("press", point.Received.Pressure, 2);
    if ((point.Doubtful & DoubtfulHumidity) != 0)
        add("rh", point.Received.Humidity, 1);
    // Altitude has no flag test: it goes along with any doubtful value, so the page knows at what
    // height to mark it.
    add("alt", point.Received.Altitude, 1);
    out += '}';
}

// The smoothed curves through the row, as the charts draw them: [[s, alt], [temp, alt], [dew, alt]],
// null for a curve with a gap here.
void AppendSmoothed(std::string& out, const TSmoothedRow& row) {
    // Curves differ in the decimals of x, while y is an altitude with one decimal in all three.
    const auto add = [&out](const std::optional<TCurvePoint>& point, int xDecimals) {
        if (!point) {
            out += "null";
            return;
        }
        out += '[';
        AppendJsonNumber(out, point->x(), xDecimals);
        out += ',';
        AppendJsonNumber(out, point->y(), 1);
        out += ']';
    };
    out += '[';
    add(row.Altitude, 1);
    out += ',';
    add(row.Temperature, 2);
    out += ',';
    add(row.DewPoint, 2);
    out += ']';
}

} // namespace

// Needs a non-empty flight and an index within it, since neither is checked. The whole vector is
// passed, not just one point, because elapsed time needs the first row and smoothing needs the
// neighbours.
std::string PageRowJson(const std::vector<TSoundingPoint>& points, std::size_t index) {
    const TSoundingPoint& point = points[index];
    const double firstTime = points.front().Time;
    std::string out = "[";
    AppendJsonString(out, ClockText(point.Time));
    const auto add = [&out](double value, int decimals) {
        out += ',';
        AppendJsonNumber(out, value, decimals);
    };
    // With a first row at 3600 s, a row at 3725 s gives 125.0.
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
    out += ',';
    AppendSmoothed(out, SmoothedRow(points, index));
    out += ',';
    AppendDoubtful(out, point);
    out += ']';
    return out;
}

// Uses the offset in force now, so the text changes with daylight saving time.
std::string PageZoneText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64] = {};
    char offset[16] = {};
    std::strftime(name, sizeof name, "%Z", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    std::string zone = offset;
    // A "+0100" from strftime has five characters and becomes "UTC+01:00"; text of another length
    // is kept as it is.
    if (zone.size() == 5)
        zone = "UTC" + zone.substr(0, 3) + ":" + zone.substr(3);
    // The name is left out when the offset text already contains it: "UTC" within "UTC+00:00", or
    // a zone named "+03" within "UTC+03:00".
    return name[0] != '\0' && zone.find(name) == std::string::npos ? std::string(name) + ", " + zone : zone;
}

// Only the item texts follow the chosen units; the marks keep the summary's own values, to fit the
// units of the rows.
std::string PageSummaryJson(const TFlightSummary& s, const TPageSettings& units, double lastTime) {
    const std::vector<TSummaryItem> items = SummaryItems(s, units.Units);
    std::string out = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        AppendJsonString(out, items[i].Label);
        out += ',';
        AppendJsonString(out, items[i].Value);
        out += ']';
    }
    out += "],\"marks\":[";
    bool first = true;
    AppendMark(out, "tropopause", "Tropopause", s.TropopauseTemperature, s.TropopausePressure, first);
    AppendMark(out, "cloud-base", "Cloud base (LCL)", s.LclTemperature, s.LclPressure, first);
    out += "],\"date\":";
    AppendJsonString(out, DateText(lastTime));
    out += ",\"zone\":";
    AppendJsonString(out, PageZoneText());
    out += '}';
    return out;
}

// Must come before the flight's first Publish, as StartFlight makes pages drop what they showed
// for the slot.
void TFlightPublisher::Start(const TFlightInfo& info) {
    std::string header = "{\"name\":";
    AppendJsonString(header, info.Name);
    header += ",\"config\":";
    AppendJsonString(header, info.ConfigString);
    header += ",\"elevation\":";
    AppendJsonNumber(header, info.LaunchElevation, 0);
    // Names the values of PageRowJson by position, 14 in both. A column added, removed or moved
    // there has to change here too.
    header +=
        ",\"columns\":[\"time\",\"elapsed\",\"alt\",\"temp\",\"press\",\"rh\",\"dew\",\"rate\",\"theta\","
        "\"thetae\",\"thetav\",\"mixr\",\"smooth\",\"doubtful\"]";
    // These paths are relative to the page's address and must match the download routes of the web
    // server.
    if (!info.DataFile.empty()) {
        const std::string slot = SlotName(Slot);
        header += ",\"downloads\":{\"data\":\"" + slot + "/data.txt\",\"csv\":\"" + slot + "/flight.csv\"}";
    }
    header += '}';
    Published = PublishedRevision = 0;
    Feed.StartFlight(Slot, std::move(header), info.DataFile);
}

void TFlightPublisher::Publish(const TSounding& sounding) {
    const std::vector<TSoundingPoint>& points = sounding.Points();
    // Fewer rows than sent: the flight was emptied or replaced.
    if (points.size() < Published)
        Published = PublishedRevision = 0;
    // A revision without a new row is not sent yet; PublishedRevision stays behind, so the next
    // row brings it along. Past this line there is at least one point, which points.back() below
    // relies on.
    if (points.size() == Published)
        return;
    // The smoothed curves of the rows within reach of a changed row change with it.
    const std::size_t changed = std::min(sounding.RevisedFrom(PublishedRevision), Published);
    // Capping the half width at changed keeps the unsigned subtraction from wrapping: with changed
    // at 2 and a larger half width, first is 0. Capping changed at Published above makes sure that
    // no unsent row is skipped.
    const std::size_t first = changed - std::min(changed, SmoothingHalfWidth);
    std::vector<std::string> rows;
    rows.reserve(points.size() - first);
    for (std::size_t i = first; i < points.size(); ++i)
        rows.push_back(PageRowJson(points, i));
    Published = points.size();
    PublishedRevision = sounding.Revision();
    Feed.PublishRows(Slot, first, std::move(rows),
                     PageSummaryJson(sounding.Summary(), Units, points.back().Time));
}

// Resetting the counters makes a later Publish send its rows from index 0.
void TFlightPublisher::Clear() {
    Published = PublishedRevision = 0;
    Feed.ClearFlight(Slot);
}
