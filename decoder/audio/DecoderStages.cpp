// The small stages of the sequence decoder.
#include "decoder/audio/DecoderStages.h"

#include <algorithm>
#include <cmath>

namespace {

// Three independent stages work on numbers the caller supplies. The keyer measurement is a pure
// function of the runs it is given. The fading meter and the evidence gate carry state from call
// to call, so their results depend on the order of the calls, and their Forget methods drop that
// state. The ratio, the share and the spreads come out relative to a dot or to a total, free of
// absolute scale.
constexpr double MinDashRatio = 2.2;
constexpr double MaxDashRatio = 4.0;
constexpr std::size_t MinEachKind = 3; // dots and dashes the ratio needs among the runs
constexpr std::size_t FadingRuns = 24; // the latest key-down runs that tell fading from noise
constexpr double MinEvidencePerUnit = 4.5;
constexpr double EvidenceWeight = 0.1; // of each decided character in the average
constexpr double MinOwnEvidencePerUnit = 2.0;

// Reorders the caller's vector, which must not be empty. An even count gives the upper middle
// value: the third smallest of four.
double Median(std::vector<double>& values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double MeanDeviation(const std::vector<double>& values, double centre) {
    double sum = 0.0;
    for (const double value : values)
        sum += std::abs(value - centre);
    return sum / static_cast<double>(values.size());
}

} // namespace

KeyerTiming MeasureKeyer(const std::deque<std::pair<bool, double>>& runs, double dot) {
    std::vector<double> dots, dashes, gaps;
    for (const auto& [mark, length] : runs) {
        if (mark)
            (length < 2.0 * dot ? dots : dashes).push_back(length);
        else if (length < 2.0 * dot)
            gaps.push_back(length);
    }
    KeyerTiming timing;
    // Also guards what follows: Median needs values, and the results are divided by the dot.
    if (dots.size() < MinEachKind || dashes.size() < MinEachKind || dot <= 0.0)
        return timing;
    const double dotMedian = Median(dots);
    const double dashMedian = Median(dashes);
    timing.Measured = true;
    // Blur common to both medians cancels: with a dot of 30 and medians of 34 and 94, the ratio is
    // 1 + 60/30 = 3.
    timing.DashRatio = std::clamp(1.0 + (dashMedian - dotMedian) / dot, MinDashRatio, MaxDashRatio);
    timing.DotSpread = MeanDeviation(dots, dotMedian) / dot;
    timing.DashSpread = MeanDeviation(dashes, dashMedian) / dot;
    timing.GapSpread = gaps.empty() ? 0.0 : MeanDeviation(gaps, Median(gaps)) / dot;
    return timing;
}

void FadingMeter::Add(double level, double noiseVariance) {
    Recent.emplace_back(level, noiseVariance);
    if (Recent.size() > FadingRuns)
        Recent.pop_front();
    if (Recent.size() < FadingRuns / 2) {
        Share_ = 0.0;
        return;
    }
    double mean = 0.0, expected = 0.0;
    for (const auto& [value, variance] : Recent) {
        mean += value;
        expected += variance;
    }
    const auto n = static_cast<double>(Recent.size());
    mean /= n;
    expected /= n;
    double observed = 0.0;
    for (const auto& [value, variance] : Recent)
        observed += (value - mean) * (value - mean);
    observed /= n - 1.0;
    // An observed variance of 4 with 1 expected from noise gives 0.75; less spread than the noise
    // explains gives 0.
    Share_ = observed > 0.0 ? std::clamp((observed - expected) / observed, 0.0, 1.0) : 0.0;
}

void FadingMeter::Forget() {
    Recent.clear();
    Share_ = 0.0;
}

bool EvidenceGate::Admit(double perUnit) {
    // The first character sets the average, floored at zero because a negative value marks an
    // empty one. Refused characters count too: evidence 1 after an average of 6 leaves 5.5, enough
    // on average, but the character fails its own limit of 2.
    Average = Average < 0.0 ? std::max(perUnit, 0.0) : Average + EvidenceWeight * (perUnit - Average);
    return Average >= MinEvidencePerUnit && perUnit >= MinOwnEvidencePerUnit;
}
