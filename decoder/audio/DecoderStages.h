// Small stages of the sequence decoder, each measured on its own: the keyer's timing from the first
// pass's runs, the fading meter and the evidence gate.
//
// Units: run lengths and dots in baseband samples; levels in squared baseband amplitude; evidence in
// nats per dot of key-down time.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

// How a keyer times its elements, from recent key-down and key-up runs (key-down, length).
struct KeyerTiming {
    bool Measured = false;  // enough dots and dashes among the runs
    double DashRatio = 3.0; // a dash's length over a dot's
    // The runs' mean deviations from their medians, in dots: dots, dashes and the gaps within characters.
    double DotSpread = 0.0;
    double DashSpread = 0.0;
    double GapSpread = 0.0;
};

// The runs' edges blur alike for dots and dashes (a first pass decides late on both edges), so the
// difference of their median lengths measures the ratio; `dot` is the dot length the runs fit.
KeyerTiming MeasureKeyer(const std::deque<std::pair<bool, double>>& runs, double dot);

// How much of the key-down levels' spread is the signal's own fading rather than the noise of
// measuring them: 0 for a steady signal whatever the noise, towards 1 for a deep fade.
class FadingMeter {
public:
    // A run's level estimate and the variance that measuring it in noise alone gives it.
    void Add(double level, double noiseVariance);
    double Share() const { return Share_; }
    void Forget();

private:
    std::deque<std::pair<double, double>> Recent;
    double Share_ = 0.0;
};

// A signal too weak to read still opens the squelch, and its best sequence is then mostly noise. Its
// characters are given out only while their evidence, averaged over the latest ones, is strong enough
// and a character's own evidence is not far weaker than that (noise in a deep fade).
class EvidenceGate {
public:
    // Takes a decided character's evidence per dot of its key-down time; says whether to give it out.
    bool Admit(double perUnit);
    // The recent characters' average evidence per dot of key-down (0 before the first).
    double Evidence() const { return Average > 0.0 ? Average : 0.0; }
    // A new signal: the average starts afresh.
    void Forget() { Average = -1.0; }

private:
    double Average = -1.0; // negative before the first character
};
