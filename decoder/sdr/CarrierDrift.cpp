// The drift's line.
#include "decoder/sdr/CarrierDrift.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Point {
    double T, Hz, Weight; // T: seconds from the moment
};

struct Line {
    double Offset = 0.0, Slope = 0.0;
    double At(double t) const { return Offset + Slope * t; }
};

// Weighted least squares; a weighted level alone for fewer than three points or all at one time.
Line FitLine(const std::vector<Point>& points) {
    double n = 0.0, w = 0.0, st = 0.0, sf = 0.0, stt = 0.0, stf = 0.0;
    for (const Point& p : points) {
        n += 1.0;
        w += p.Weight;
        st += p.Weight * p.T;
        sf += p.Weight * p.Hz;
        stt += p.Weight * p.T * p.T;
        stf += p.Weight * p.T * p.Hz;
    }
    const double spread = w * stt - st * st;
    if (n < 3.0 || spread <= 1e-9 * w * w)
        return {sf / w, 0.0};
    return {(sf * stt - st * stf) / spread, (w * stf - st * sf) / spread};
}

} // namespace

void CarrierDrift::Add(const CarrierReading& reading) {
    if (!(reading.Weight > 0.0))
        return;
    const auto later = std::upper_bound(Readings.begin(), Readings.end(), reading.Seconds,
                                        [](double t, const CarrierReading& r) { return t < r.Seconds; });
    Readings.insert(later, reading);
}

void CarrierDrift::Forget(double seconds) {
    while (!Readings.empty() && Readings.front().Seconds <= seconds - Options.BackSeconds)
        Readings.pop_front();
}

// A reading's weight falls to nothing across the window behind the moment, so that the line does not jump
// as the oldest leave it; those after the moment are the newest there are, and count in full.
std::optional<double> CarrierDrift::At(double seconds) const {
    std::vector<Point> points;
    for (const CarrierReading& reading : Readings) {
        const double t = reading.Seconds - seconds;
        const double fade = t < 0.0 ? 1.0 + t / Options.BackSeconds : 1.0;
        if (fade > 0.0)
            points.push_back({t, reading.Hz, reading.Weight * fade});
    }
    if (points.empty())
        return std::nullopt;
    // Readings of a noise peak while the sonde pauses lie far off the line: left out, the worst first.
    for (;;) {
        const Line line = FitLine(points);
        const auto worst =
            std::max_element(points.begin(), points.end(), [&](const Point& a, const Point& b) {
                return std::abs(a.Hz - line.At(a.T)) < std::abs(b.Hz - line.At(b.T));
            });
        if (points.size() <= Options.Minimum || std::abs(worst->Hz - line.At(worst->T)) <= Options.OutlierHz)
            return line.Offset;
        points.erase(worst);
    }
}
