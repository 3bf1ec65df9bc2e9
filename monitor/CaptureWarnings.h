// The warnings a user needs during a capture: a sonde whose broadcast configuration differs from
// the flight's, and a capture on which no frame has arrived for a minute. The window only shows
// the text; the times come from the caller's clock, so tests choose them.
#pragma once

#include <string>

#include "codec/UlvaneEdu.h"

// A capture with no frame for this long is worth a warning, s.
inline constexpr double SilenceWarningSeconds = 60.0;

class TCaptureWarnings {
public:
    // A new flight under this configuration: earlier warnings are forgotten.
    void StartFlight(const TUlvaneResult& flightConfig);
    // Capturing starts or resumes at now (s): the silence is counted from here or the last frame.
    void CaptureStarted(double now);
    void CaptureStopped();
    // No flight: nothing to warn about.
    void Clear();

    // A frame of any kind arrived at now.
    void FrameArrived(double now);
    // The sonde broadcast a configuration string (a configuration frame's text). One that does not
    // parse, as a weak signal can deliver it, changes nothing.
    void BroadcastSeen(const std::string& broadcast);

    // The warning text at now, empty when all is well; both warnings on one line when both hold.
    std::string Text(double now) const;

private:
    bool HaveFlight = false;
    std::string FlightConfig;
    std::string BroadcastConfig; // the last broadcast that differed; empty when the last one agreed
    bool Capturing = false;
    double LastFrame = 0.0;
};
