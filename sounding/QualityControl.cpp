// The trend check of each measured value, row by row.
#include "sounding/QualityControl.h"

#include <cmath>

#include "sounding/Sounding.h"

namespace {

// A value this many of its noise deviations off the trend is taken for a wrong frame: noise alone
// reaches it about once in a million readings.
constexpr double NoiseMultiple = 5.0;
// With a single reading to go by, the trend's own noise adds to the new reading's.
constexpr double SingleReadingWidening = 1.5;
// After a gap in reception this long the trend says nothing about the next reading, s.
constexpr double StaleGap = 300.0;
// How fast the measured scatter follows the sonde's noise as the flight goes on.
constexpr double ScatterWeight = 0.1;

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

std::uint8_t TQualityControl::Check(const TSoundingSample& sample) {
    std::uint8_t flags = 0;
    if (!Temperature.Accept(sample.Time, sample.Temperature))
        flags |= DoubtfulTemperature;
    if (!Pressure.Accept(sample.Time, sample.Pressure))
        flags |= DoubtfulPressure;
    if (!Humidity.Accept(sample.Time, sample.Humidity))
        flags |= DoubtfulHumidity;
    return flags;
}

TQualityControl::TTrack::TTrack(double lowest, double highest, double noiseFloor, double relativeNoise)
    : Lowest(lowest), Highest(highest), NoiseFloor(noiseFloor), RelativeNoise(relativeNoise) {}

bool TQualityControl::TTrack::Accept(double time, double value) {
    if (!std::isfinite(value))
        return true; // a missing value is not a doubtful one
    if (value < Lowest || value > Highest)
        return false;
    if (!std::isfinite(time))
        return true;
    const TReading reading{time, value};
    const double gap = Count == 0 ? 0.0 : time - Recent[Count - 1].Time;
    if (Count == 0 || gap > StaleGap || gap < 0.0) {
        Count = 0;
        HasRefused = false;
        Keep(reading, NoValue);
        return true;
    }
    double slope = 0.0;
    const double residual = value - Predict(time, slope);
    const double tolerance = Tolerance(value);
    if (std::abs(residual) <= tolerance) {
        Keep(reading, residual);
        HasRefused = false;
        return true;
    }
    if (HasRefused) {
        // The refused reading was real if this one carries on from it: a change of level with the
        // same trend, or a new trend through the last accepted reading (a launch, a burst).
        const TReading& last = Recent[Count - 1];
        const double shifted = Refused.Value + slope * (time - Refused.Time);
        const double turned =
            Refused.Value + (Refused.Value - last.Value) / (Refused.Time - last.Time) * (time - Refused.Time);
        if (std::abs(value - shifted) <= tolerance ||
            (Refused.Time > last.Time && std::abs(value - turned) <= tolerance)) {
            Restart(Refused, reading);
            HasRefused = false;
            return true;
        }
    }
    Refused = reading;
    HasRefused = true;
    return false;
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
    const double modelled = NoiseFloor + RelativeNoise * std::abs(value);
    const double noise = Scatter > modelled ? Scatter : modelled;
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
        Scatter = Scatter < 0.0 ? std::abs(residual) : Scatter + ScatterWeight * (std::abs(residual) - Scatter);
    Recent[Count++] = reading;
}
