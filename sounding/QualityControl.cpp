// The trend check of each measured value, row by row.
#include "sounding/QualityControl.h"

#include <algorithm>
#include <cmath>

#include "sounding/Sounding.h"

namespace {

// A value this many of its noise deviations off the trend is taken for a wrong frame, unless the
// next row carries on from it. Tuned on simulated flights with wrong digits (QualityControlTest).
constexpr double NoiseMultiple = 4.0;
// With a single reading to go by, the trend's own noise adds to the new reading's.
constexpr double SingleReadingWidening = 1.5;
// After a gap in reception this long the trend says nothing about the next reading, s.
constexpr double StaleGap = 300.0;
// How fast the measured scatter follows the sonde's noise as the flight goes on.
constexpr double ScatterWeight = 0.05;
// Changes smaller than this are rounding in the codec, not the frame's resolution.
constexpr double SmallestStep = 1e-6;
// The share of a reading's expected change by which its trend may bend before the next reading.
constexpr double TrendBend = 0.35;
// The noise that rounding to a step leaves in a residual, in steps.
constexpr double StepNoise = 0.5;

} // namespace

std::string DoubtfulValueNames(std::uint8_t flags) {
    std::string names;
    const auto add = [&](TDoubtful flag, const char* name) {
        if ((flags & flag) == 0)
            return;
        if (!names.empty())
            names += ", ";
        names += name;
    };
    add(DoubtfulTemperature, "temperature");
    add(DoubtfulPressure, "pressure");
    add(DoubtfulHumidity, "humidity");
    return names;
}

std::string DoubtfulReason(std::uint8_t flags) {
    if (flags == 0)
        return {};
    const std::string names = DoubtfulValueNames(flags);
    const bool one = names.find(',') == std::string::npos;
    return "Doubtful " + names + ": " + (one ? "it leaves" : "they leave") +
           " the range that noise and physics allow around the neighbouring frames, as a frame with a wrong "
           "digit does. Left out of derived values, the summary, the charts' lines and the exports.";
}

TQualityVerdict TQualityControl::Check(const TSoundingSample& sample) {
    TQualityVerdict verdict;
    const auto check = [&](TTrack& track, double value, TDoubtful flag) {
        switch (track.Accept(sample.Time, value)) {
        case TTrack::Refused:
            verdict.Doubtful |= flag;
            break;
        case TTrack::AcceptedAfterRefused:
            verdict.ClearedPrevious |= flag;
            break;
        case TTrack::Accepted:
            break;
        }
    };
    check(Temperature, sample.Temperature, DoubtfulTemperature);
    check(Pressure, sample.Pressure, DoubtfulPressure);
    check(Humidity, sample.Humidity, DoubtfulHumidity);
    return verdict;
}

TQualityControl::TTrack::TTrack(double lowest, double highest, double noiseFloor, double relativeNoise)
    : Lowest(lowest), Highest(highest), NoiseFloor(noiseFloor), RelativeNoise(relativeNoise) {}

TQualityControl::TTrack::TVerdict TQualityControl::TTrack::Accept(double time, double value) {
    // Only the row right before can be cleared: a gap or an impossible value ends the chain.
    const bool refusedBefore = HasRefused;
    HasRefused = false;
    if (!std::isfinite(value))
        return Accepted; // a missing value is not a doubtful one
    if (value < Lowest || value > Highest)
        return Refused;
    LearnStep(value);
    if (!std::isfinite(time))
        return Accepted;
    const TReading reading{time, value};
    const double gap = Count == 0 ? 0.0 : time - Recent[Count - 1].Time;
    if (Count == 0 || gap > StaleGap || gap < 0.0) {
        Count = 0;
        Keep(reading, NoValue);
        return Accepted;
    }
    double slope = 0.0;
    const double residual = value - Predict(time, slope);
    // A trend that changes fast bends fast too.
    const double tolerance = Tolerance(value) + TrendBend * std::abs(slope * gap);
    if (std::abs(residual) <= tolerance) {
        Keep(reading, residual);
        return Accepted;
    }
    if (refusedBefore) {
        // The refused reading was real if this one carries on from it: a change of level with the
        // same trend, or a new trend through the last accepted reading (a launch, a burst).
        const TReading& last = Recent[Count - 1];
        const double shifted = LastRefused.Value + slope * (time - LastRefused.Time);
        const double turned = LastRefused.Value + (LastRefused.Value - last.Value) /
                                                      (LastRefused.Time - last.Time) *
                                                      (time - LastRefused.Time);
        if (std::abs(value - shifted) <= tolerance ||
            (LastRefused.Time > last.Time && std::abs(value - turned) <= tolerance)) {
            Restart(LastRefused, reading);
            return AcceptedAfterRefused;
        }
    }
    LastRefused = reading;
    HasRefused = true;
    return Refused;
}

void TQualityControl::TTrack::LearnStep(double value) {
    const double change = std::abs(value - Previous);
    if (HasPrevious && change > SmallestStep && (Step == 0.0 || change < Step))
        Step = change;
    Previous = value;
    HasPrevious = true;
}

double TQualityControl::TTrack::Predict(double time, double& slope) const {
    const TReading& last = Recent[Count - 1];
    slope = 0.0;
    if (Count < 2)
        return last.Value;
    // Least squares through the recent readings, times relative to the newest.
    double n = 0.0, st = 0.0, sv = 0.0, stt = 0.0, stv = 0.0;
    for (std::size_t i = 0; i < Count; ++i) {
        const double t = Recent[i].Time - last.Time;
        n += 1.0;
        st += t;
        sv += Recent[i].Value;
        stt += t * t;
        stv += t * Recent[i].Value;
    }
    const double variance = n * stt - st * st;
    if (!(variance > 0.0))
        return last.Value;
    slope = (n * stv - st * sv) / variance;
    const double intercept = (sv - slope * st) / n;
    return intercept + slope * (time - last.Time);
}

double TQualityControl::TTrack::Tolerance(double value) const {
    // Readings rounded to a step scatter by up to half a step each way, the trend too.
    const double modelled = std::max(NoiseFloor + RelativeNoise * std::abs(value), Step * StepNoise);
    const double noise = std::max(Scatter, modelled);
    return NoiseMultiple * noise * (Count < 2 ? SingleReadingWidening : 1.0);
}

void TQualityControl::TTrack::Restart(const TReading& first, const TReading& second) {
    Recent[0] = first;
    Recent[1] = second;
    Count = 2;
}

void TQualityControl::TTrack::Keep(const TReading& reading, double residual) {
    if (Count == Length) {
        for (std::size_t i = 1; i < Length; ++i)
            Recent[i - 1] = Recent[i];
        --Count;
    }
    // Residuals from a fitted trend measure the noise; those from a single reading do not.
    if (std::isfinite(residual) && Count >= 3)
        Scatter =
            Scatter < 0.0 ? std::abs(residual) : Scatter + ScatterWeight * (std::abs(residual) - Scatter);
    Recent[Count++] = reading;
}
