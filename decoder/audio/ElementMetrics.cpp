// Element log-likelihood ratios with the phase from nearby key-down time.
#include "decoder/audio/ElementMetrics.h"

namespace {

constexpr double PhaseSeconds = 0.5;

} // namespace

ElementMetrics::ElementMetrics(double rate, const BasebandRing& ring, const SignalLevels& levels)
    : PhaseTicks_(static_cast<std::int64_t>(PhaseSeconds * rate)), Ring(ring), Levels(levels) {}
