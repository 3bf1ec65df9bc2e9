// Element lengths and timing tolerances from the dot length.
#include "decoder/audio/ElementTiming.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr double MinWpm = 8.0;
constexpr double MaxWpm = 45.0;
constexpr double GapToleranceUnits = 0.5; // a character may follow its predecessor a little early
constexpr double FirstPassShare = 0.5;    // the first pass integrates over this share of a dot
constexpr double JitterPenalty = 0.5;     // against an element a sample early or late
constexpr double JitterSlope = 2.0;       // ...and further per dot of offset

void FillJitterCosts(std::vector<double>& costs, int reach, double length) {
    costs.resize(static_cast<std::size_t>(2 * reach + 1));
    for (int j = -reach; j <= reach; ++j)
        costs[static_cast<std::size_t>(j + reach)] =
            j == 0 ? 0.0 : JitterPenalty + JitterSlope * std::abs(j) / length;
}

} // namespace

ElementTiming::ElementTiming(double rate, double wpm)
    : MinDot(0.9 * ::DotSeconds(MaxWpm) * rate), MaxDot(1.1 * ::DotSeconds(MinWpm) * rate),
      Dot(::DotSeconds(wpm) * rate) {
    SetDot(Dot);
}

int ElementTiming::Ticks(double units) const {
    return static_cast<int>(std::lround(units * Dot));
}

void ElementTiming::SetDot(double dot) {
    Dot = std::clamp(dot, MinDot, MaxDot);
    DotTicks = std::max(1, Ticks(1.0));
    DashTicks = std::max(3, Ticks(DashRatio));
    ProbeTicks = std::max(1, Ticks(FirstPassShare));
    GapTicks = Ticks(CharacterGapUnits - GapToleranceUnits);
    // An element may come early or late by a share of a dot, at a cost that grows with the offset.
    JitterTicks = std::max(1, Ticks(DotReach));
    DashJitterTicks = std::max(1, Ticks(DashReach));
    FillJitterCosts(JitterCost, JitterTicks, Dot);
    FillJitterCosts(DashJitterCost, DashJitterTicks, Dot * DashRatio);
}

double ElementTiming::UnitsOf(char character) const {
    const std::string_view code = MorseCodeOf(character);
    double units = static_cast<double>(code.size()) - 1.0;
    for (char element : code)
        units += element == '-' ? DashRatio : 1.0;
    return units;
}
