// The sequence decoder's first pass: a plain key decision with hysteresis over a window shorter than a
// dot, which keeps the lengths of key-down and key-up runs whatever the speed. The runs give the speed,
// the dash/dot ratio and the timing spread; the key-down runs' energy gives the level until decided
// characters take over.
//
// Units: ticks and run lengths in baseband samples; levels squared baseband amplitudes.
#pragma once

#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/ElementMetrics.h"
#include "decoder/audio/ElementTiming.h"
#include "decoder/audio/SignalLevels.h"

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class FirstPass {
public:
    // Before this many key-down runs are measured, the level comes from the spectrum.
    static constexpr int CalibrationRuns = 3;

    FirstPass(const BasebandRing& ring, const ElementMetrics& metrics, SignalLevels& levels,
              ElementTiming& timing)
        : Ring(ring), Metrics(metrics), Levels(levels), Timing(timing) {}

    // Decides the key at sample t (which needs the samples up to t + a dash received).
    void Step(std::int64_t t);

    // The speed and level of the present signal are measured: its characters can be read.
    bool Acquired() const { return Acquired_; }
    void Acquire() { Acquired_ = true; }
    void Forget() { Acquired_ = false; }

    // The dot that the spacing of a decided character from the one before measures.
    void LearnSpeed(double measured);
    // The dot that a search over the received audio found best.
    void TakeSearchedDot(double dot) { DecidedDot = dot; }

private:
    void EndRun(std::int64_t t, bool down);
    void LearnRunAmplitude(std::int64_t t, double length);
    void FollowDashRatio(double dot, std::int64_t now);
    void FollowSpeed(double firstPassDot);

    const BasebandRing& Ring;
    const ElementMetrics& Metrics;
    SignalLevels& Levels;
    ElementTiming& Timing;

    bool KeyDown = false;
    std::vector<double> RunEnergy; // of the windows along the current key-down run
    std::int64_t RunStart = 0;
    int NewRuns = 0;
    double Fragment = 0.0;          // length of the noise fragments since the last run
    std::array<double, 3> Recent{}; // the latest speed estimates
    std::deque<std::pair<bool, double>> Runs;
    double DecidedDot = 0.0;
    double FirstPassDot = 0.0;
    int Outliers = 0;      // estimates in a row far off their average
    int Disagreements = 0; // ...and in a row off the decided characters' timing
    bool Acquired_ = false;
};
