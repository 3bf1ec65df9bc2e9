// The timing that the sequence decoder expects of a keyer: the dot length, the dash/dot ratio and how
// far an element may come early or late, with their lengths in whole baseband samples.
//
// Units: baseband samples; the dash ratio and the gap units in dots; jitter costs in nats.
#pragma once

#include <vector>

inline constexpr double CharacterGapUnits = 3.0;

struct ElementTiming {
    // The dot lengths that the decoder accepts, from the slowest and fastest speeds it reads.
    ElementTiming(double rate, double wpm);

    double MinDot;
    double MaxDot;
    double Dot;             // samples per dot
    double DashRatio = 3.0; // a dash's length over a dot's
    // How far the next element of a character may come early or late, in dots, after a dot and after a
    // dash: the spread of the element's length and of the gap after it.
    double DotReach = 0.0;
    double DashReach = 0.0;
    int DotTicks = 1;
    int DashTicks = 3;
    int ProbeTicks = 1; // the first pass's window
    int GapTicks = 1;   // from a character's end to the earliest next start
    int JitterTicks = 1;
    int DashJitterTicks = 1;
    // The cost of an element the index minus the reach early (negative) or late, after a dot or a dash.
    std::vector<double> JitterCost, DashJitterCost;

    int Ticks(double units) const;
    // Sets the dot (within MinDot to MaxDot) and every length that follows from it, the dash ratio and
    // the reaches.
    void SetDot(double dot);
    // Dots from a character's first element's start to its last element's end, at the dash ratio.
    double UnitsOf(char character) const;
};
