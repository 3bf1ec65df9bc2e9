// The first pass: key decision, runs, speed, dash ratio and timing spread.
#include "decoder/audio/FirstPass.h"

#include "decoder/audio/DecoderStages.h"
#include "decoder/audio/MorseModel.h"

#include <algorithm>
#include <cmath>

namespace {

// An element may come early or late by the spreads of the element before and the gap after it: for an
// even spread each reaches twice its mean deviation.
constexpr double ReachGain = 2.0;
constexpr double MaxReach = 1.0;       // in dots
constexpr double SteadySpread = 0.035; // the runs' mean deviation for exact keying on a clear signal
constexpr double MinDotSnrForJitter =
    40.0; // the reach widens while a dot's energy stands this far over the noise
constexpr double DashRatioWeight = 0.3;     // of each measure of the dash ratio
constexpr double MinHysteresis = 1.0;       // of the key decision, in nats
constexpr double HysteresisShare = 0.4;     // ...and as a share of its window's signal-to-noise ratio
constexpr double FragmentShare = 0.35;      // a run shorter than this share of a dot is noise
constexpr std::size_t SpeedRuns = 32;       // key-down and key-up runs the speed estimate looks at
constexpr double SpeedWeight = 0.1;         // of each decided character's timing in the speed estimate
constexpr double FirstPassWeight = 0.2;     // of each first-pass speed estimate in their average
constexpr double SpeedChange = 0.25;        // an estimate this far off the average is a new speed
constexpr double SpeedAgreement = 0.12;     // decided characters' timing counts this close to the first pass
constexpr std::size_t AcquisitionRuns = 16; // runs measured before characters are read
constexpr double SettledSpread = 1.06;      // the latest estimates of a settled speed lie this close
constexpr double MinAcquisitionSnr = 6.0;   // ...and a dot's energy stands this far over the noise

// The keyer's own share of a kind of runs' mean deviation: the rest is the first pass's blur.
double KeyerSpread(double measured) {
    return measured > SteadySpread ? std::sqrt(measured * measured - SteadySpread * SteadySpread) : 0.0;
}

} // namespace

void FirstPass::Step(std::int64_t t) {
    if (!Ring.Present(t)) {
        Runs.clear();
        RunStart = t;
        return;
    }
    const int window = Timing.ProbeTicks;
    const double energy = std::norm(Ring.Integral(t, t + window));
    Levels.FollowEnvelope(energy, Ring.Noise(t), window);
    const double amplitude2 = std::min(Levels.Amplitude2(), Levels.Envelope2());
    const double metric = Metrics.Metric(t, window, amplitude2);
    if (KeyDown)
        RunEnergy.push_back(energy);
    const double windowSnr = window * amplitude2 / Levels.NoiseAt(Ring, t);
    const double hysteresis = std::max(MinHysteresis, HysteresisShare * windowSnr);
    const bool down = metric > hysteresis ? true : (metric < -hysteresis ? false : KeyDown);
    if (down != KeyDown)
        EndRun(t, down);
}

void FirstPass::EndRun(std::int64_t t, bool down) {
    const double length = static_cast<double>(t - RunStart);
    RunStart = t;
    KeyDown = down;
    if (!down && length >= Timing.Dot)
        LearnRunAmplitude(t, length);
    RunEnergy.clear();
    if (down && length > 9.0 * Timing.Dot) {
        Fragment = 0.0;
        return; // a long pause says nothing about the speed
    }
    if (length < FragmentShare * Timing.Dot && !Runs.empty()) {
        Fragment += length; // noise broke a run: the run goes on after it
        return;
    }
    if (Fragment > 0.0 && !Runs.empty() && Runs.back().first == !down) {
        Runs.back().second += Fragment + length;
        Fragment = 0.0;
        return;
    }
    Fragment = 0.0;
    Runs.emplace_back(!down, length);
    if (Runs.size() > SpeedRuns)
        Runs.pop_front();
    // Runs cut with the spectrum's rough amplitude may be noise's (the squelch opens ahead of the
    // keying): a speed taken from them sets a window so long that it merges the elements, and the
    // merged runs then confirm that speed. Until the level is measured, the initial speed holds.
    if (Levels.RunsMeasured() < CalibrationRuns)
        return;
    if (++NewRuns >= 2 && Runs.size() >= 8) {
        NewRuns = 0;
        const double estimate = EstimateDot(Runs, Timing.MinDot, Timing.MaxDot);
        FollowDashRatio(estimate, t + 1);
        FollowSpeed(estimate);
        Recent = {Recent[1], Recent[2], estimate};
        const auto [low, high] = std::minmax_element(Recent.begin(), Recent.end());
        // The characters are read once the speed has settled. Noise alone settles too, on runs as long
        // as the window: a dot that hardly stands out of the noise is such a speed.
        const bool audible =
            Timing.Dot * Levels.Amplitude2() / Levels.NoiseAt(Ring, t + 1) >= MinAcquisitionSnr;
        Acquired_ =
            Acquired_ || (Runs.size() >= AcquisitionRuns && Levels.RunsMeasured() >= CalibrationRuns &&
                          *high < SettledSpread * *low && audible);
    }
}

// The mean energy of the windows well inside a key-down run: the window crosses the threshold when half
// of it covers the tone, so half a window at either end of the run is left out.
void FirstPass::LearnRunAmplitude(std::int64_t t, double length) {
    const int window = Timing.ProbeTicks;
    const std::size_t edge = static_cast<std::size_t>(window / 2);
    if (RunEnergy.size() <= 2 * edge)
        return;
    double sum = 0.0;
    for (std::size_t i = edge; i < RunEnergy.size() - edge; ++i)
        sum += RunEnergy[i];
    const double mean = sum / static_cast<double>(RunEnergy.size() - 2 * edge);
    const double estimate = (mean - window * Ring.Noise(t)) / (static_cast<double>(window) * window);
    if (estimate <= 0.0)
        return;
    const int measured =
        Levels.AddRun(t - static_cast<std::int64_t>(length / 2.0), estimate, length, window, Ring.Noise(t));
    // The runs seen so far were cut with the spectrum's rough amplitude: measure the speed afresh.
    if (measured == CalibrationRuns)
        Runs.clear();
}

// A keyer's dashes need not be three dots long: their length over the dots' follows the key-down runs.
// `now` is the sample whose noise judges the signal's clarity.
void FirstPass::FollowDashRatio(double dot, std::int64_t now) {
    const KeyerTiming timing = MeasureKeyer(Runs, dot);
    if (!timing.Measured)
        return;
    // Uneven keying spreads the runs' lengths about their medians; so does noise, and then a wider
    // timing tolerance would only let noise fit better. The tolerance widens for a clear signal only.
    const bool clear = dot * Levels.Amplitude2() / Levels.NoiseAt(Ring, now) >= MinDotSnrForJitter;
    const double gap = clear ? KeyerSpread(timing.GapSpread) : 0.0;
    const double dotReach =
        clear ? std::min(ReachGain * (KeyerSpread(timing.DotSpread) + gap), MaxReach) : 0.0;
    const double dashReach =
        clear ? std::min(ReachGain * (KeyerSpread(timing.DashSpread) + gap), MaxReach) : 0.0;
    Timing.DotReach += DashRatioWeight * (dotReach - Timing.DotReach);
    Timing.DashReach += DashRatioWeight * (dashReach - Timing.DashReach);
    // Noise blurs the measure of the ratio as much: in much noise the keyer is taken as exact.
    Timing.DashRatio += DashRatioWeight * ((clear ? timing.DashRatio : 3.0) - Timing.DashRatio);
}

// The decided characters' spacing measures the dot finely but follows wrong decisions too; the first
// pass is coarser but cannot be led astray by them. The fine measure counts while both agree.
void FirstPass::FollowSpeed(double firstPassDot) {
    if (FirstPassDot > 0.0 && std::abs(firstPassDot / FirstPassDot - 1.0) > SpeedChange) {
        // Far off the average: noise, unless it persists, and then a new speed.
        if (++Outliers < 3)
            return;
        FirstPassDot = firstPassDot;
    } else {
        FirstPassDot = FirstPassDot > 0.0 ? FirstPassDot + FirstPassWeight * (firstPassDot - FirstPassDot)
                                          : firstPassDot;
    }
    Outliers = 0;
    if (DecidedDot > 0.0) {
        // The first pass wanders by several percent at low signal-to-noise ratios: only a lasting
        // disagreement means that the decided characters' timing has gone astray.
        Disagreements = std::abs(DecidedDot / FirstPassDot - 1.0) < SpeedAgreement ? 0 : Disagreements + 1;
        if (Disagreements < 4) {
            Timing.SetDot(DecidedDot);
            return;
        }
    }
    Disagreements = 0;
    DecidedDot = 0.0;
    Timing.SetDot(FirstPassDot);
}

void FirstPass::LearnSpeed(double measured) {
    if (measured < Timing.MinDot || measured > Timing.MaxDot)
        return;
    DecidedDot = DecidedDot > 0.0 ? DecidedDot + SpeedWeight * (measured - DecidedDot) : measured;
}
