// Hands a flight's sounding to the shared page's feed as it grows.
#pragma once

#include "sounding/Sounding.h"
#include "web/FlightFeed.h"

#include <cstddef>
#include <string>
#include <vector>

struct TFlightInfo {
    std::string Name;         // shown above the latest row, e.g. the data file's name
    std::string ConfigString; // the sonde's configuration
    double LaunchElevation = 0.0;
    std::string DataFile; // offered for download with its CSV export; empty for none
};

// One JSON row of the page, the row at index of a flight: [time text, s since the first row,
// altitude, temperature, pressure, humidity, dew point, ascent rate, potential, equivalent potential
// and virtual potential temperature, mixing ratio, smoothed curves, doubtful values]; missing values
// are null, and so are doubtful ones, which the last column gives as received (null when the row
// has none). The smoothed curves are the charts' lines through the row: [[s, altitude],
// [temperature, altitude], [dew point, altitude]], each null where its curve has a gap.
std::string PageRowJson(const std::vector<TSoundingPoint>& points, std::size_t index);
// {"items":[[label, text],...],"marks":[{"kind","label","temp","press"},...],"date","zone"}: the
// summary as shown in the settings' units, the tropopause and cloud base (condensation level) to mark
// on the diagram, and the date and time zone of the frame times at lastTime.
std::string PageSummaryJson(const TFlightSummary& summary, const TPageSettings& units, double lastTime);

// "CET, UTC+01:00": the zone of this computer's clock, in which frame times are kept.
std::string PageZoneText();

// Publishes one slot's flight: the new rows of each tick, the rows whose ascent rates the new
// ones revised, and the summary.
class TFlightPublisher {
public:
    TFlightPublisher(TFlightFeed& feed, TFlightSlot slot) : Feed(feed), Slot(slot) {}

    void Start(const TFlightInfo& info);
    // The summary's units from the next Publish on.
    void SetUnits(const TPageSettings& units) { Units = units; }
    // Sends what changed since the last call; the sounding only ever grew since Start.
    void Publish(const TSounding& sounding);
    void Clear();

private:
    TFlightFeed& Feed;
    TFlightSlot Slot;
    std::size_t Published = 0;
    std::size_t PublishedRevision = 0;
    TPageSettings Units;
};
