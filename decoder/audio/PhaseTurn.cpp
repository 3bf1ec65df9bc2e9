// The residual frequency error from the baseband's phase turn.
#include "decoder/audio/PhaseTurn.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double TurnWeight = 0.002; // of each sample's phase-turn measure: about two seconds

} // namespace

void PhaseTurn::Measure(const BasebandRing& ring) {
    const std::int64_t count = ring.Count();
    if (!ring.Present(count - 1) || count < 2 * Window)
        return;
    const std::complex<double> earlier = ring.Integral(count - 2 * Window, count - Window);
    const std::complex<double> later = ring.Integral(count - Window, count);
    Turn += TurnWeight * (later * std::conj(earlier) - Turn);
}

double PhaseTurn::ErrorHz() const {
    if (std::abs(Turn) == 0.0)
        return 0.0;
    return std::arg(Turn) * Rate / (2.0 * std::numbers::pi * static_cast<double>(Window));
}
