// `caldrine --headless`: capture at a launch site without windows, optionally sharing the page.
#pragma once

#include "receiver/ReceiverSettings.h"

#include <cmath>
#include <iosfwd>
#include <optional>
#include <string>

struct THeadlessOptions {
    std::string ConfigString;
    double Elevation = NAN;
    std::string File;
    std::optional<int> SharePort;
    std::string BindAddress = "0.0.0.0";
    std::optional<std::string> SourceLabel;   // the page's "where the frames come from"; else the receiver's
    std::optional<ReceiverSettings> Receiver; // the decoder to start and supervise
};

// Runs capture until SIGINT or SIGTERM. Prints the sharing address, one status line a minute and the
// end to out, faults to err. Returns the exit status: 0 after a clean stop, 1 when capture could not
// start or lines could not be written, 2 for a configuration string that is not valid.
int RunHeadless(const THeadlessOptions& options, std::ostream& out, std::ostream& err);
