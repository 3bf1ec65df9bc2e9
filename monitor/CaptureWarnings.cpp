// Deciding the capture warnings from the configurations and the frame times.
#include "monitor/CaptureWarnings.h"

#include <cmath>

// Remembers the flight's configuration, the last differing broadcast and the time of the last
// frame, from which Text builds the warnings afresh on each call. Broadcasts count only once
// StartFlight has run. It also ends any capture, so CaptureStarted must follow before silence is
// reported.
void TCaptureWarnings::StartFlight(const TUlvaneResult& flightConfig) {
    HaveFlight = true;
    FlightConfig = flightConfig.GetConfigString();
    BroadcastConfig.clear();
    Capturing = false;
}

void TCaptureWarnings::CaptureStarted(double now) {
    // Starting again while already capturing must not restart the silence count.
    if (!Capturing)
        LastFrame = now;
    Capturing = true;
}

void TCaptureWarnings::CaptureStopped() {
    Capturing = false;
}

void TCaptureWarnings::Clear() {
    *this = TCaptureWarnings();
}

void TCaptureWarnings::FrameArrived(double now) {
    LastFrame = now;
}

void TCaptureWarnings::BroadcastSeen(const std::string& broadcast) {
    if (!HaveFlight)
        return;
    TUlvaneResult parsed;
    try {
        parsed.SetConfigString(broadcast);
    } catch (const EUlvaneConfigStringError&) {
        return;
    }
    // Both in canonical form, so "4br:t_p..." and "4BR:TP..." of one configuration agree.
    const std::string seen = parsed.GetConfigString();
    // A matching broadcast withdraws an earlier mismatch warning.
    BroadcastConfig = seen == FlightConfig ? std::string() : seen;
}

std::string TCaptureWarnings::Text(double now) const {
    std::string text;
    if (!BroadcastConfig.empty())
        text = "The sonde broadcasts configuration " + BroadcastConfig +
               ", but this flight is configured as " + FlightConfig +
               ": its readings may be decoded wrongly.";
    const double silent = now - LastFrame;
    if (Capturing && silent >= SilenceWarningSeconds) {
        // Whole minutes, rounded down: 119 s reads "1 minute." and 120 s "2 minutes."; the
        // threshold keeps it from being 0.
        const auto minutes = static_cast<long>(std::floor(silent / 60.0));
        if (!text.empty())
            text += "  ";
        text +=
            "No frame has arrived for " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
    }
    return text;
}
