// The tone search: Welch-averaged spectra (FFTW), a peak search with sub-bin interpolation, a local noise
// floor and a squelch whose threshold follows the statistics of the averaged noise.
#include "decoder/audio/ToneSearch.h"

#include "decoder/audio/FftwHandles.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using FftwHandles::FftwFree;
using FftwHandles::PlanDestroy;
using FftwHandles::PowerOfTwoAtLeast;

namespace {

constexpr double SearchLowHz = 300.0;
constexpr double SearchHighHz = 2000.0;
constexpr double FixedToneRangeHz = 60.0; // how far a given tone may have drifted
constexpr double FrameSeconds = 0.5;      // about 2 Hz resolution
constexpr double AverageSeconds = 4.0;    // long enough to average keying, short enough for drift
constexpr double NoiseSpanHz = 250.0;     // the noise floor is taken this far either side of the tone
constexpr double NoiseGuardHz = 25.0;     // ...leaving out the tone's own keying sidebands
constexpr double TrackHz = 10.0;          // a present tone is followed within this range per frame
constexpr double LineCaptureHz = 6.0;     // the part of the keyed spectrum that the amplitude estimate sums
// A keyed tone (about 45 % key-down) puts about this share of its key-down power within LineCaptureHz at
// 20 WPM, more at slower speeds. Better too low than too high: the first key decisions of the sequence
// decoder need a threshold that the tone reaches.
constexpr double LineShare = 0.6;
constexpr int RefineBins = 2;       // the keying's variance may peak a bin beside the tone's line
constexpr double SwitchRatio = 4.0; // another keyed tone this much stronger...
constexpr int FramesToSwitch = 16;  // ...for this many frames (4 s) takes over
constexpr int FramesToOpen = 3;     // consecutive frames a peak must stand out before the squelch opens
constexpr int FramesToClose = 8;    // ...and sink back before it closes: a fade is not the end of a signal

double Median(std::vector<double>& values) {
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

struct ToneSearch::Impl {
    double Rate;
    double FixedTone;
    int N;
    int Hop;
    double BinHz;
    std::vector<float> Window;
    double SumW2 = 0.0;
    std::unique_ptr<float, FftwFree> In;
    std::unique_ptr<fftwf_complex, FftwFree> Out;
    std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDestroy> Plan;
    std::vector<float> Pending;
    std::vector<double> Average;   // of each bin's power
    std::vector<double> Magnitude; // of each bin's magnitude
    // The variance of each bin's magnitude from frame to frame: on/off keying makes it large, while a
    // steady carrier's magnitude varies only by the noise (half the noise power, whatever its strength).
    std::vector<double> Keyed;
    long Frames = 0;
    int Standing = 0;   // consecutive frames the peak stood out
    int Fading = 0;     // consecutive frames the peak sank back into the noise
    int Contending = 0; // consecutive frames another keyed tone was much stronger than the present one
    ToneEstimate Estimate;
    std::vector<double> Scratch;

    Impl(double rate, double fixedTone)
        : Rate(rate), FixedTone(fixedTone), N(PowerOfTwoAtLeast(rate * FrameSeconds)), Hop(N / 2),
          BinHz(rate / N), Window(static_cast<std::size_t>(N)),
          In(static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(N)))),
          Out(static_cast<fftwf_complex*>(
              fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(N / 2 + 1)))),
          Plan(fftwf_plan_dft_r2c_1d(N, In.get(), Out.get(), FFTW_ESTIMATE)),
          Average(static_cast<std::size_t>(N / 2 + 1), 0.0), Magnitude(Average.size(), 0.0),
          Keyed(Average.size(), 0.0) {
        for (int i = 0; i < N; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / N);
            Window[static_cast<std::size_t>(i)] = static_cast<float>(w);
            SumW2 += w * w;
        }
        Estimate.FrequencyHz = FixedTone > 0.0 ? FixedTone : 700.0;
    }

    int BinOf(double hz) const { return std::clamp(static_cast<int>(std::lround(hz / BinHz)), 1, N / 2 - 1); }

    void Frame(const float* samples) {
        for (int i = 0; i < N; ++i)
            In.get()[i] = samples[i] * Window[static_cast<std::size_t>(i)];
        fftwf_execute(Plan.get());
        ++Frames;
        const double alpha = std::max(1.0 / static_cast<double>(Frames), Hop / (Rate * AverageSeconds));
        for (int k = 0; k <= N / 2; ++k) {
            const double re = Out.get()[k][0];
            const double im = Out.get()[k][1];
            const auto bin = static_cast<std::size_t>(k);
            const double power = re * re + im * im;
            Average[bin] += alpha * (power - Average[bin]);
            Magnitude[bin] += alpha * (std::sqrt(power) - Magnitude[bin]);
            Keyed[bin] = std::max(0.0, Average[bin] - Magnitude[bin] * Magnitude[bin]);
        }
        Analyse(alpha);
    }

    // The most strongly keyed bin within [low, high].
    int PeakBin(int low, int high) const {
        int best = low;
        for (int k = low; k <= high; ++k)
            if (Keyed[static_cast<std::size_t>(k)] > Keyed[static_cast<std::size_t>(best)])
                best = k;
        return best;
    }

    // The keyed spectrum's line: its strongest bin right next to the most strongly keyed one.
    int StrongestNear(int k, int low, int high) const {
        int best = k;
        for (int j = std::max(low, k - RefineBins); j <= std::min(high, k + RefineBins); ++j)
            if (Average[static_cast<std::size_t>(j)] > Average[static_cast<std::size_t>(best)])
                best = j;
        return best;
    }

    double InterpolatedHz(int k) const {
        const double l = std::log(Average[static_cast<std::size_t>(k - 1)] + 1e-30);
        const double c = std::log(Average[static_cast<std::size_t>(k)] + 1e-30);
        const double r = std::log(Average[static_cast<std::size_t>(k + 1)] + 1e-30);
        const double curvature = l - 2.0 * c + r;
        const double offset = curvature < 0.0 ? std::clamp(0.5 * (l - r) / curvature, -0.5, 0.5) : 0.0;
        return (k + offset) * BinHz;
    }

    // The noise floor per bin near bin k: a median is blind to the tone and to a few other carriers.
    double NoiseNear(int k, double averagedFrames) {
        const int span = static_cast<int>(NoiseSpanHz / BinHz);
        const int guard = static_cast<int>(NoiseGuardHz / BinHz);
        Scratch.clear();
        for (int j = std::max(1, k - span); j <= std::min(N / 2 - 1, k + span); ++j)
            if (std::abs(j - k) > guard)
                Scratch.push_back(Average[static_cast<std::size_t>(j)]);
        // The median of an average of K exponential variables lies about 1/(3K) below their mean.
        return Median(Scratch) / (1.0 - 1.0 / (3.0 * averagedFrames));
    }

    void Analyse(double alpha) {
        const double low = FixedTone > 0.0 ? FixedTone - FixedToneRangeHz : SearchLowHz;
        const double high = FixedTone > 0.0 ? FixedTone + FixedToneRangeHz : SearchHighHz;
        const int lowBin = BinOf(std::max(low, 2.0 * BinHz));
        const int highBin = BinOf(std::min(high, Rate / 2.0 - 2.0 * BinHz));
        // Overlapping frames and exponential weighting leave fewer independent averages than frames.
        const double averaged = 0.7 * std::min(static_cast<double>(Frames), (2.0 - alpha) / alpha);

        int peak = PeakBin(lowBin, highBin);
        if (Estimate.SignalPresent) {
            const int track = std::max(1, static_cast<int>(TrackHz / BinHz));
            const int current = BinOf(Estimate.FrequencyHz);
            const int local = PeakBin(std::max(lowBin, current - track), std::min(highBin, current + track));
            // Stay with the tone unless another one has been clearly stronger for a while: two keyed
            // signals of about equal strength take turns in the averaged spectrum.
            const bool stronger =
                Keyed[static_cast<std::size_t>(peak)] >= SwitchRatio * Keyed[static_cast<std::size_t>(local)];
            Contending = stronger ? Contending + 1 : 0;
            if (Contending < FramesToSwitch)
                peak = local;
        }
        peak = StrongestNear(peak, lowBin, highBin);
        const double noise = std::max(NoiseNear(peak, std::max(averaged, 1.0)), 1e-30);
        const double ratio = Average[static_cast<std::size_t>(peak)] / noise;
        const double previousHz = Estimate.FrequencyHz;
        Estimate.FrequencyHz = InterpolatedHz(peak);
        Estimate.NoiseVariance = noise / SumW2;
        Estimate.PeakToNoise = ratio;

        const int capture = static_cast<int>(LineCaptureHz / BinHz);
        double excess = 0.0;
        for (int j = std::max(1, peak - capture); j <= std::min(N / 2, peak + capture); ++j)
            excess += std::max(0.0, Average[static_cast<std::size_t>(j)] - noise);
        Estimate.ToneAmplitude = 2.0 * std::sqrt(excess / (N * SumW2 * LineShare));

        // The noise's averaged peaks shrink as more frames are averaged; the thresholds follow them.
        const double spread = 1.0 / std::sqrt(std::max(averaged, 1.0));
        const bool samePeak = std::abs(Estimate.FrequencyHz - previousHz) < 2.0 * BinHz;
        Standing = (ratio > 1.0 + 7.0 * spread && samePeak) ? Standing + 1 : 0;
        Fading = ratio < 1.0 + 4.0 * spread ? Fading + 1 : 0;
        if (!Estimate.SignalPresent)
            Estimate.SignalPresent = Standing >= FramesToOpen;
        else if (Fading >= FramesToClose)
            Estimate.SignalPresent = false;
    }
};

ToneSearch::ToneSearch(double sampleRate, double fixedToneHz)
    : Self(std::make_unique<Impl>(sampleRate, fixedToneHz)) {}

ToneSearch::~ToneSearch() = default;

void ToneSearch::Push(std::span<const float> samples) {
    Impl& s = *Self;
    s.Pending.insert(s.Pending.end(), samples.begin(), samples.end());
    std::size_t position = 0;
    while (s.Pending.size() - position >= static_cast<std::size_t>(s.N)) {
        s.Frame(s.Pending.data() + position);
        position += static_cast<std::size_t>(s.Hop);
    }
    s.Pending.erase(s.Pending.begin(), s.Pending.begin() + static_cast<std::ptrdiff_t>(position));
}

const ToneEstimate& ToneSearch::Estimate() const {
    return Self->Estimate;
}

void ToneSearch::Follow(double toneHz) {
    Impl& s = *Self;
    s.FixedTone = toneHz;
    // The signal followed so far may lie outside the new range: the squelch opens anew on the new one.
    s.Estimate.SignalPresent = false;
    s.Standing = s.Fading = s.Contending = 0;
    if (toneHz > 0.0)
        s.Estimate.FrequencyHz = toneHz;
}
