// The replay's clock and the rows that have arrived by it.
#include "sounding/Replay.h"

#include "sounding/Presentation.h"

#include <algorithm>
#include <cmath>

void TSoundingReplay::Load(const TSounding& flight) {
    const std::vector<TSoundingPoint>& points = flight.Points();
    Samples.clear();
    Arrivals.clear();
    Samples.reserve(points.size());
    Arrivals.reserve(points.size());
    const double first = points.empty() ? NoValue : points.front().Time;
    double latest = 0.0;
    for (const TSoundingPoint& point : points) {
        Samples.push_back(point.Received);
        // A row without a time, or with one earlier than a row before it, arrives with that row.
        const double after = point.Received.Time - first;
        if (std::isfinite(after))
            latest = std::max(latest, after);
        Arrivals.push_back(latest);
    }
    Warning = flight.Summary().Warning;
    Clock = 0.0;
    Halted = true;
    Rows.Clear();
    Rows.SetWarning(Warning);
    Finished = false;
    Follow();
}

void TSoundingReplay::SetSpeed(double speed) {
    Rate = std::isfinite(speed) ? std::clamp(speed, SlowestSpeed, FastestSpeed) : SlowestSpeed;
}

void TSoundingReplay::Play() {
    if (Ended())
        Seek(0.0);
    Halted = Arrivals.empty();
}

bool TSoundingReplay::Advance(double wallSeconds) {
    if (Halted || !(wallSeconds > 0.0))
        return false;
    const bool changed = Seek(Clock + wallSeconds * Rate);
    if (Ended())
        Halted = true;
    return changed;
}

bool TSoundingReplay::Seek(double position) {
    Clock = std::isfinite(position) ? std::clamp(position, 0.0, Duration()) : 0.0;
    return Follow();
}

bool TSoundingReplay::Follow() {
    const auto arrived = static_cast<std::size_t>(std::upper_bound(Arrivals.begin(), Arrivals.end(), Clock) -
                                                  Arrivals.begin());
    const std::size_t shown = Rows.Points().size();
    // The last row settles only once every row is in, as it did when the file was loaded.
    const bool finish = arrived == Samples.size() && arrived > 0;
    if (arrived == shown && finish == Finished)
        return false;
    if (arrived < shown) {
        Rows.Clear();
        Rows.SetWarning(Warning);
        Finished = false;
    }
    const std::size_t from = Rows.Points().size();
    Rows.Append(std::span(Samples).subspan(from, arrived - from));
    if (finish && !Finished) {
        Rows.Finish();
        Finished = true;
    }
    return true;
}

std::string ReplayLabel(double speed, bool paused) {
    return "replay, " + FixedText(speed, speed == std::floor(speed) ? 0 : 1) + " x" +
           (paused ? ", paused" : "");
}
