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
// A value this many noise deviations off the line between the readings on its two sides is a spike.
// Tuned with BendShare on the simulated flights of QualityControlTest, for the most errors marked
// with fewer than one good row in two hundred marked.
constexpr double BothSidesMultiple = 3.0;
// The share of the turn of a trend's slope across the span that the line between two readings may
// miss the reading between them by (a quarter for a steady bend; the rest for noise in the turn).
constexpr double BendShare = 0.3;
// The standard deviation of normal noise is this many times its mean absolute value.
constexpr double MeanToDeviation = 1.2533;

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
        const TTrack::TVerdicts verdicts = track.Accept(sample.Time, value);
        if (verdicts.RefusedPrevious)
            verdict.MarkedPrevious |= flag;
        switch (verdicts.New) {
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

TQualityControl::TTrack::TVerdicts TQualityControl::TTrack::Accept(double time, double value) {
    TVerdicts verdicts;
    // Only the row right before can be cleared or refused: a gap or an impossible value ends the chain.
    if (!std::isfinite(value) || value < Lowest || value > Highest || !std::isfinite(time)) {
        SettlePending();
        if (!std::isfinite(value))
            return verdicts; // a missing value is not a doubtful one
        if (value < Lowest || value > Highest) {
            verdicts.New = Refused;
            return verdicts;
        }
        LearnStep(value);
        return verdicts;
    }
    LearnStep(value);
    const TReading reading{time, value};
    const double newest = PendingState == PendingAccepted ? Pending.Time
                          : Count == 0                    ? time
                                                          : Recent[Count - 1].Time;
    const double gap = time - newest;
    if (Count == 0 || gap > StaleGap || gap < 0.0) {
        SettlePending();
        Count = 0;
        Keep(reading, NoValue);
        return verdicts;
    }
    if (PendingState == PendingAccepted) {
        if (OffBothSides(reading)) {
            PendingState = NonePending; // left out of the trend, as a refused reading is
            verdicts.RefusedPrevious = true;
        } else
            SettlePending();
    }
    double slope = 0.0;
    const double residual = value - Predict(time, slope);
    const double sinceTrend = time - Recent[Count - 1].Time;
    // A trend that changes fast bends fast too.
    const double tolerance = Tolerance(value) + TrendBend * std::abs(slope * sinceTrend);
    const bool refusedBefore = PendingState == PendingRefused;
    if (std::abs(residual) <= tolerance) {
        PendingState = PendingAccepted;
        Pending = reading;
        PendingResidual = residual;
        return verdicts;
    }
    if (refusedBefore && CarriesOn(reading, slope, tolerance)) {
        Restart(Pending, reading);
        PendingState = NonePending;
        verdicts.New = AcceptedAfterRefused;
        return verdicts;
    }
    PendingState = PendingRefused;
    Pending = reading;
    verdicts.New = Refused;
    return verdicts;
}

// The refused reading before this one was real if this one carries on from it: a change of level
// with the same trend, or a new trend through the last accepted reading (a launch, a burst).
bool TQualityControl::TTrack::CarriesOn(const TReading& reading, double slope, double tolerance) const {
    const TReading& last = Recent[Count - 1];
    const double shifted = Pending.Value + slope * (reading.Time - Pending.Time);
    if (std::abs(reading.Value - shifted) <= tolerance)
        return true;
    if (!(Pending.Time > last.Time))
        return false;
    const double turned = Pending.Value + (Pending.Value - last.Value) / (Pending.Time - last.Time) *
                                              (reading.Time - Pending.Time);
    return std::abs(reading.Value - turned) <= tolerance;
}

// Whether the pending reading lies off the line through the recent readings and this one while this
// one agrees with the recent readings' own trend: a spike that the first check let pass.
bool TQualityControl::TTrack::OffBothSides(const TReading& reading) {
    if (Count < 2)
        return false;
    double slope = 0.0;
    const double expected = Predict(reading.Time, slope);
    const double sinceTrend = reading.Time - Recent[Count - 1].Time;
    if (std::abs(reading.Value - expected) >
        Tolerance(reading.Value) + TrendBend * std::abs(slope * sinceTrend))
        return false; // the new reading leaves the trend too: the trend itself may be turning
    // Between the newest recent reading and this one, the straight line; the two readings on either
    // side of the pending one carry most of what the trend says about it.
    const TReading& before = Recent[Count - 1];
    const TReading& earlier = Recent[Count - 2];
    const double span = reading.Time - before.Time;
    const double slopeAfter = (reading.Value - before.Value) / span;
    const double slopeBefore = (before.Value - earlier.Value) / (before.Time - earlier.Time);
    const double share = (Pending.Time - before.Time) / span;
    const double between = before.Value + share * (reading.Value - before.Value);
    const double bend = BendShare * std::abs(slopeAfter - slopeBefore) * span;
    const double residual = std::abs(Pending.Value - between);
    // The noise of the residual: the sensor's and the rounding's (a step's uniform spread) in three
    // readings, the middle one's whole and half of each neighbour's; or what the flight shows.
    const double sensor = NoiseFloor + RelativeNoise * std::abs(Pending.Value);
    const double modelled = std::sqrt(1.5 * (sensor * sensor + Step * Step / 12.0));
    const double noise = std::max(modelled, MeanToDeviation * BothSidesScatter);
    if (residual > BothSidesMultiple * noise + bend)
        return true;
    // What the readings between their neighbours really scatter by, learned from those that pass.
    const double beyondBend = std::max(0.0, residual - bend);
    BothSidesScatter = BothSidesScatter < 0.0
                           ? beyondBend
                           : BothSidesScatter + ScatterWeight * (beyondBend - BothSidesScatter);
    return false;
}

void TQualityControl::TTrack::SettlePending() {
    if (PendingState == PendingAccepted)
        Keep(Pending, PendingResidual);
    PendingState = NonePending;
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

double TQualityControl::TTrack::Noise(double value) const {
    // Readings rounded to a step scatter by up to half a step each way, the trend too.
    const double modelled = std::max(NoiseFloor + RelativeNoise * std::abs(value), Step * StepNoise);
    return std::max(Scatter, modelled);
}

double TQualityControl::TTrack::Tolerance(double value) const {
    return NoiseMultiple * Noise(value) * (Count < 2 ? SingleReadingWidening : 1.0);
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
