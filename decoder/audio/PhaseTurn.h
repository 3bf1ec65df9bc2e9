// The residual frequency error of the tone in the baseband: its phase turns by that error from one
// window of samples to the next, and the turn of their product, averaged, measures it (weighted by the
// tone's strength).
//
// Units: windows in baseband samples; the error in Hz.
#pragma once

#include "decoder/audio/BasebandRing.h"

#include <complex>
#include <cstdint>

class PhaseTurn {
public:
    PhaseTurn(double rate, std::int64_t window) : Rate(rate), Window(window) {}

    // Takes the newest two windows of the ring into the average while the squelch is open.
    void Measure(const BasebandRing& ring);
    // How far the tone lies above the mixer's frequency; 0 before any measure.
    double ErrorHz() const;
    void Forget() { Turn = {}; }

private:
    double Rate;
    std::int64_t Window;
    std::complex<double> Turn; // averaged over about two seconds
};
