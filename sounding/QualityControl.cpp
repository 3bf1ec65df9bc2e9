// The trend check of each measured value, row by row.
#include "sounding/QualityControl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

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
// A value this many noise deviations off the line between the readings on its two sides is a spike,
// found one row after it. Wide: the window check two rows after it is the sharper one; this one
// marks the plain spikes a row sooner.
constexpr double BothSidesMultiple = 4.0;
// The share of the turn of a trend's slope across the span that the line between two readings may
// miss the reading between them by (a quarter for a steady bend; the rest for noise in the turn).
constexpr double BendShare = 0.3;
// A reading this many noise deviations off the curve through the readings around it (up to four
// before, two after) is a spike. Tuned with MisfitShare and BothSidesMultiple on simulated flights
// with wrong digits (bench/sounding/QualityFigures over seeds other than the tests'), for the most
// errors marked with fewer than one good row in two hundred marked.
constexpr double WindowMultiple = 3.4;
// With too few readings before it for a curve, the share of the turn of the slope across the window
// that the straight line may miss the middle by.
constexpr double WindowBend = 0.3;
// Where the curve does not fit the readings around it (a kink at the launch or the burst, a step),
// the noise is taken to be at least this share of how far they scatter round it.
constexpr double MisfitShare = 0.75;
// A real step leaves a reading level with the readings on one side of it: a spike must differ from
// its nearest neighbour on each side by this many of their difference's noise deviations.
constexpr double NeighbourMultiple = 1.5;
// The standard deviation of normal noise is this many times its mean absolute value.
constexpr double MeanToDeviation = 1.2533;

// A least-squares polynomial through a few readings, their times relative to the reading checked.
struct TLocalFit {
    bool Valid = false;
    double Expected = 0.0; // the polynomial at the reading checked
    double Slope = 0.0;    // and its slope there
    // The variance of Expected in units of one reading's: how much surer than one reading it is.
    double Variance = 0.0;
    // The deviation of the readings round the polynomial.
    double Scatter = 0.0;
};

// Gauss-Jordan elimination with partial pivoting of the first terms rows; false when they are
// singular (readings too few or too close in time for the polynomial).
bool Eliminate(std::array<std::array<double, 5>, 3>& m, std::size_t terms) {
    for (std::size_t c = 0; c < terms; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < terms; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        std::swap(m[c], m[pivot]);
        if (!(std::abs(m[c][c]) > 1e-12))
            return false;
        for (std::size_t r = 0; r < terms; ++r) {
            if (r == c)
                continue;
            const double factor = m[r][c] / m[c][c];
            for (std::size_t j = c; j < 5; ++j)
                m[r][j] -= factor * m[c][j];
        }
    }
    return true;
}

TLocalFit FitAround(std::span<const double> times, std::span<const double> values, int degree) {
    TLocalFit fit;
    const auto terms = static_cast<std::size_t>(degree + 1);
    if (times.size() <= terms)
        return fit;
    // Times in units of the farthest keep the sums of their powers alike in size.
    double scale = 0.0;
    for (double t : times)
        scale = std::max(scale, std::abs(t));
    if (!(scale > 0.0))
        return fit;
    // The normal equations, with the first unit vector as a second right-hand side: its solution's
    // first element is the variance factor of the value at time zero.
    std::array<std::array<double, 5>, 3> m{};
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double u = times[k] / scale;
        std::array<double, 5> powers{1.0, u, u * u, u * u * u, u * u * u * u};
        for (std::size_t i = 0; i < terms; ++i) {
            for (std::size_t j = 0; j < terms; ++j)
                m[i][j] += powers[i + j];
            m[i][3] += powers[i] * values[k];
        }
    }
    m[0][4] = 1.0;
    if (!Eliminate(m, terms))
        return fit;
    std::array<double, 3> coefficients{};
    for (std::size_t i = 0; i < terms; ++i)
        coefficients[i] = m[i][3] / m[i][i];
    double squares = 0.0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double u = times[k] / scale;
        const double residual = values[k] - (coefficients[0] + u * (coefficients[1] + u * coefficients[2]));
        squares += residual * residual;
    }
    fit.Valid = true;
    fit.Expected = coefficients[0];
    fit.Slope = coefficients[1] / scale;
    fit.Variance = m[0][4] / m[0][0];
    fit.Scatter = std::sqrt(squares / static_cast<double>(times.size() - terms));
    return fit;
}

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
        if (verdicts.RefusedTwoBefore)
            verdict.MarkedTwoBefore |= flag;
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
    const bool afterRestart = JustRestarted;
    JustRestarted = false;
    if (!std::isfinite(value) || value < Lowest || value > Highest || !std::isfinite(time)) {
        RowCount = 0; // the window needs rows in a row
        return AcceptOnTrend(time, value);
    }
    const double newest = RowCount == 0 ? time : Rows[RowCount - 1].Reading.Time;
    if (time - newest > StaleGap || time < newest)
        RowCount = 0;
    // With no trend yet, a reading's own change must not widen the band it is judged by, nor does a
    // change to or from a refused reading teach the step: the first changes of a flight may be a
    // wrong digit's.
    const bool trendKnown = Count + (PendingState == PendingAccepted ? 1 : 0) >= 2;
    const bool afterRefused = PendingState == PendingRefused;
    if (trendKnown)
        LearnStep(value, true);
    TVerdicts verdicts = AcceptOnTrend(time, value);
    if (!trendKnown)
        LearnStep(value, !afterRefused && verdicts.New != Refused);
    if (RowCount > 0 && verdicts.RefusedPrevious)
        Rows[RowCount - 1].Doubtful = true;
    if (RowCount > 0 && verdicts.New == AcceptedAfterRefused)
        Rows[RowCount - 1].Doubtful = false;
    const TReading reading{time, value};
    Remember({reading, verdicts.New == Refused});
    if (afterRestart && verdicts.New == Refused && PairOffOldTrend(reading)) {
        ReturnToOldTrend(reading);
        verdicts = {Accepted, true, true};
    } else
        verdicts.RefusedTwoBefore = SpikeTwoBefore();
    return verdicts;
}

TQualityControl::TTrack::TVerdicts TQualityControl::TTrack::AcceptOnTrend(double time, double value) {
    TVerdicts verdicts;
    // The trend clears or refuses only the row right before: a gap or an impossible value ends the chain.
    if (!std::isfinite(value) || value < Lowest || value > Highest || !std::isfinite(time)) {
        SettlePending();
        if (!std::isfinite(value))
            return verdicts; // a missing value is not a doubtful one
        if (value < Lowest || value > Highest) {
            verdicts.New = Refused;
            return verdicts;
        }
        LearnStep(value, true);
        return verdicts;
    }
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
        // The refused reading lies on the way from the trend to this one: the trend moved faster
        // than its band allowed, or the reading is off by little enough for the check of the rows
        // around it to judge.
        if (refusedBefore && OnTheWay(reading, tolerance)) {
            Keep(Pending, NoValue);
            verdicts.New = AcceptedAfterRefused;
        }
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

bool TQualityControl::TTrack::OnTheWay(const TReading& reading, double tolerance) const {
    const TReading& last = Recent[Count - 1];
    if (!(reading.Time > last.Time))
        return false;
    const double share = (Pending.Time - last.Time) / (reading.Time - last.Time);
    return std::abs(Pending.Value - (last.Value + share * (reading.Value - last.Value))) <= tolerance;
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

void TQualityControl::TTrack::LearnStep(double value, bool teaches) {
    const double change = std::abs(value - Previous);
    if (teaches && HasPrevious && change > SmallestStep && (Step == 0.0 || change < Step))
        Step = change;
    Previous = value;
    HasPrevious = true;
}

double TQualityControl::TTrack::Predict(double time, double& slope) const {
    return PredictFrom(std::span(Recent).first(Count), time, slope);
}

double TQualityControl::TTrack::PredictFrom(std::span<const TReading> readings, double time, double& slope) {
    const TReading& last = readings.back();
    slope = 0.0;
    if (readings.size() < 2)
        return last.Value;
    // Least squares through the readings, times relative to the newest.
    double n = 0.0, st = 0.0, sv = 0.0, stt = 0.0, stv = 0.0;
    for (const TReading& reading : readings) {
        const double t = reading.Time - last.Time;
        n += 1.0;
        st += t;
        sv += reading.Value;
        stt += t * t;
        stv += t * reading.Value;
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
    BeforeRestart = Recent;
    BeforeRestartCount = Count;
    JustRestarted = true;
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

void TQualityControl::TTrack::Remember(const TRowReading& row) {
    if (RowCount == Window) {
        for (std::size_t i = 1; i < Window; ++i)
            Rows[i - 1] = Rows[i];
        --RowCount;
    }
    Rows[RowCount++] = row;
}

// Whether the two readings that a restart took for a step lie off the trend before them while this
// one carries that trend on: two wrong frames in a row with the same change.
bool TQualityControl::TTrack::PairOffOldTrend(const TReading& reading) {
    if (RowCount < 3 || BeforeRestartCount < 2)
        return false;
    const auto offBy = [&](const TReading& r) {
        double slope = 0.0;
        const double expected =
            PredictFrom(std::span(BeforeRestart).first(BeforeRestartCount), r.Time, slope);
        const double since = r.Time - BeforeRestart[BeforeRestartCount - 1].Time;
        return std::abs(r.Value - expected) / (Tolerance(r.Value) + TrendBend * std::abs(slope * since));
    };
    const TReading& first = Rows[RowCount - 3].Reading;
    const TReading& second = Rows[RowCount - 2].Reading;
    return offBy(reading) <= 1.0 && offBy(first) > 1.0 && offBy(second) > 1.0;
}

void TQualityControl::TTrack::ReturnToOldTrend(const TReading& reading) {
    Recent = BeforeRestart;
    Count = BeforeRestartCount;
    double slope = 0.0;
    Pending = reading;
    PendingResidual = reading.Value - Predict(reading.Time, slope);
    PendingState = PendingAccepted;
    Rows[RowCount - 3].Doubtful = Rows[RowCount - 2].Doubtful = true;
    Rows[RowCount - 1].Doubtful = false;
}

// Whether the reading two rows back, accepted so far, lies off the curve through the readings
// around it that are not doubtful (up to four before, the two after) while it is not level with the
// nearest of them on either side, as the edge of a real step is.
bool TQualityControl::TTrack::SpikeTwoBefore() {
    if (RowCount < 4)
        return false;
    const std::size_t middle = RowCount - 3;
    const TReading& x = Rows[middle].Reading;
    if (Rows[middle].Doubtful || Rows[middle + 1].Doubtful || Rows[middle + 2].Doubtful)
        return false;
    std::size_t nearest = middle;
    while (nearest > 0 && Rows[nearest - 1].Doubtful)
        --nearest;
    if (nearest == 0)
        return false;
    const TReading& nearBefore = Rows[nearest - 1].Reading;
    const TReading& after = Rows[middle + 1].Reading;
    const TReading& last = Rows[middle + 2].Reading;
    const double slopeAfter = (last.Value - after.Value) / (last.Time - after.Time);
    const double sensor = NoiseFloor + RelativeNoise * std::abs(x.Value);
    const double modelled = std::sqrt(sensor * sensor + Step * Step / 12.0);
    // Level with the readings after it: no spike, whatever the curve; most readings end here.
    const auto offAfter = [&](double noise) {
        return std::abs(x.Value - after.Value - slopeAfter * (x.Time - after.Time)) >
               NeighbourMultiple * std::sqrt(2.0) * noise;
    };
    if (!offAfter(modelled))
        return false;
    std::array<double, Window> times{}, values{};
    std::size_t n = 0, before = 0;
    for (std::size_t i = 0; i < RowCount; ++i)
        if (i != middle && !Rows[i].Doubtful) {
            times[n] = Rows[i].Reading.Time - x.Time;
            values[n++] = Rows[i].Reading.Value;
            before += i < middle ? 1 : 0;
        }
    // Three readings before it settle a bend; with fewer, a straight line and an allowance for it.
    const int degree = before >= 3 ? 2 : 1;
    const TLocalFit fit = FitAround(std::span(times).first(n), std::span(values).first(n), degree);
    if (!fit.Valid)
        return false;
    const double slopeAcross = (after.Value - nearBefore.Value) / (after.Time - nearBefore.Time);
    const double bend =
        degree == 1 ? WindowBend * std::abs(slopeAfter - slopeAcross) * (last.Time - nearBefore.Time) : 0.0;
    const double residual = std::abs(x.Value - fit.Expected);
    const double widening = std::sqrt(1.0 + fit.Variance);
    const double noise = std::max(modelled, MisfitShare * fit.Scatter);
    const double slopeBefore = degree == 2 ? fit.Slope : slopeAfter;
    const bool offBefore = std::abs(x.Value - nearBefore.Value - slopeBefore * (x.Time - nearBefore.Time)) >
                           NeighbourMultiple * std::sqrt(2.0) * noise;
    if (residual > WindowMultiple * noise * widening + bend && offBefore && offAfter(noise)) {
        Rows[middle].Doubtful = true;
        Forget(x.Time);
        return true;
    }
    return false;
}

// Leaves a reading found to be a spike out of the trend.
void TQualityControl::TTrack::Forget(double time) {
    for (std::size_t i = 0; i < Count; ++i)
        if (Recent[i].Time == time) {
            for (std::size_t j = i + 1; j < Count; ++j)
                Recent[j - 1] = Recent[j];
            --Count;
            return;
        }
}
