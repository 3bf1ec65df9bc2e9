// The carrier search and follower.
#include "decoder/sdr/CarrierTracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double LargestBinHz = 64.0;
// A keyed carrier: the top of its levels (key down) this far over the floor, in floors...
constexpr float KeyedContrast = 1.7f;
// ...and the bottom (key up) no higher than this share of the top: steady carriers stay near the top.
constexpr float KeyUpShare = 0.45f;
// ...and at the noise floor: beside a strong steady carrier the floor is raised, and noise there swings more.
constexpr float KeyUpFloors = 1.2f;
constexpr float SteadyFloors = 3.0f;
constexpr std::size_t SteadyGuardBins = 4;
constexpr double LowRank = 0.2;
constexpr double HighRank = 0.9;
constexpr std::ptrdiff_t SameCarrierBins = 4; // two decisions this close name the same carrier
constexpr std::ptrdiff_t FollowBins = 6;      // the follower looks this far each side
constexpr float FollowGate = 1.6f; // the summed peak over the summed floor that counts as the carrier
constexpr double FollowGain = 0.5;
constexpr std::uint64_t FloorEvery = 4; // the noise floor moves slowly: a median every few spectra

std::size_t PowerOfTwoAtLeast(double value) {
    std::size_t size = 1;
    while (static_cast<double>(size) < value)
        size *= 2;
    return size;
}

float Rank(std::vector<float>& values, double share) {
    const auto at =
        values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

CarrierTracker::CarrierTracker(double sampleRate, const CarrierTrackerOptions& options)
    : Rate(sampleRate), Options(options), FrameSize(PowerOfTwoAtLeast(sampleRate / LargestBinHz)),
      Half(std::min(FrameSize / 2 - 2, static_cast<std::size_t>(
                                           options.SpanHz / (sampleRate / static_cast<double>(FrameSize))))),
      Fft(FrameSize, FFTW_FORWARD) {
    const double frameSeconds = static_cast<double>(FrameSize) / sampleRate;
    auto frames = [&](double seconds) {
        return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds / frameSeconds)));
    };
    Window = std::max<std::size_t>(8, frames(options.WindowSeconds));
    EvaluateEvery = frames(options.EvaluateSeconds);
    FollowEvery = frames(options.FollowSeconds);
    LostAfter = frames(options.LostSeconds);
    Hann.resize(FrameSize);
    for (std::size_t n = 0; n < FrameSize; ++n)
        Hann[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                                          static_cast<double>(FrameSize)));
    const std::size_t bins = 2 * Half + 1;
    Power.assign(bins, 0.0f);
    Recent.assign(3, std::vector<float>(bins, 0.0f));
    Ranked.assign(Window * bins, 0.0f);
    Summed.assign(bins, 0.0);
}

void CarrierTracker::Push(std::span<const IqSample> in) {
    std::span<IqSample> frame = Fft.In();
    while (!in.empty()) {
        const std::size_t take = std::min(in.size(), FrameSize - Filled);
        for (std::size_t i = 0; i < take; ++i)
            frame[Filled + i] = in[i] * Hann[Filled + i];
        Filled += take;
        Taken += take;
        in = in.subspan(take);
        if (Filled == FrameSize) {
            Filled = 0;
            Frame();
        }
    }
}

std::size_t CarrierTracker::BinOf(double hz) const {
    const double bin = std::round(hz / BinHz()) + static_cast<double>(Half);
    return static_cast<std::size_t>(std::clamp(bin, 0.0, static_cast<double>(2 * Half)));
}

void CarrierTracker::Frame() {
    Fft.Run();
    const std::span<const IqSample> spectrum = Fft.Out();
    const std::size_t bins = Power.size();
    for (std::size_t b = 0; b < bins; ++b) {
        const std::size_t k = (b + FrameSize - Half) % FrameSize;
        Power[b] = std::norm(spectrum[k]);
    }
    ++Frames;
    if (Frames % FloorEvery == 1) {
        Scratch.assign(Power.begin(), Power.end());
        Floor = Rank(Scratch, 0.5);
    }

    // Each bin's neighbourhood peak, so that a drifting carrier stays in one place for a window.
    std::vector<float>& peak = Recent[Frames % Recent.size()];
    for (std::size_t b = 0; b < bins; ++b)
        peak[b] = std::max({Power[b > 0 ? b - 1 : b], Power[b], Power[b + 1 < bins ? b + 1 : b]});
    float* row = &Ranked[(Frames % Window) * bins];
    for (std::size_t b = 0; b < bins; ++b)
        row[b] = (Recent[0][b] + Recent[1][b] + Recent[2][b]) / 3.0f;

    if (IsLocked)
        Follow();
    else if (Frames >= Window + Recent.size() && Frames % EvaluateEvery == 0)
        Evaluate();
}

void CarrierTracker::Evaluate() {
    const std::size_t bins = Power.size();
    std::vector<float> low(bins), high(bins), middle(bins);
    for (std::size_t b = 0; b < bins; ++b) {
        Scratch.resize(Window);
        for (std::size_t t = 0; t < Window; ++t)
            Scratch[t] = Ranked[t * bins + b];
        low[b] = Rank(Scratch, LowRank);
        middle[b] = Rank(Scratch, 0.5);
        high[b] = Rank(Scratch, HighRank);
    }
    std::vector<float> floors = middle;
    const float floor = Rank(floors, 0.5);
    if (!(floor > 0.0f))
        return;
    // Next to a strong steady carrier its skirt and the noise on it swing: nothing there is taken.
    std::vector<bool> nearSteady(bins, false);
    for (std::size_t b = 0; b < bins; ++b)
        if (low[b] > SteadyFloors * floor)
            for (std::size_t n = b > SteadyGuardBins ? b - SteadyGuardBins : 0;
                 n < std::min(bins, b + SteadyGuardBins + 1); ++n)
                nearSteady[n] = true;
    std::ptrdiff_t best = -1;
    float bestScore = KeyedContrast;
    for (std::size_t b = 1; b + 1 < bins; ++b) {
        if (nearSteady[b] || low[b] > KeyUpShare * high[b] || low[b] > KeyUpFloors * floor)
            continue;
        const float score = (high[b] - low[b]) / floor;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<std::ptrdiff_t>(b);
        }
    }
    // One decision could be chance; two alike in a row are the carrier.
    if (best >= 0 && Candidate >= 0 && std::abs(best - Candidate) <= SameCarrierBins) {
        IsLocked = true;
        Carrier = (static_cast<double>(best) - static_cast<double>(Half)) * BinHz();
        LastSeen = Frames;
        std::fill(Summed.begin(), Summed.end(), 0.0);
        SummedFloor = 0.0;
        SummedFrames = 0;
    }
    Candidate = best;
}

void CarrierTracker::Follow() {
    const auto centre = static_cast<std::ptrdiff_t>(BinOf(Carrier));
    const auto bins = static_cast<std::ptrdiff_t>(Power.size());
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, centre - FollowBins);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(bins - 1, centre + FollowBins);
    for (std::ptrdiff_t b = first; b <= last; ++b)
        Summed[static_cast<std::size_t>(b)] += Power[static_cast<std::size_t>(b)];
    SummedFloor += Floor;
    if (++SummedFrames < FollowEvery)
        return;
    std::ptrdiff_t peak = first;
    for (std::ptrdiff_t b = first; b <= last; ++b)
        if (Summed[static_cast<std::size_t>(b)] > Summed[static_cast<std::size_t>(peak)])
            peak = b;
    if (Summed[static_cast<std::size_t>(peak)] > FollowGate * SummedFloor && peak > 0 && peak + 1 < bins) {
        // The peak between bins, from a parabola through the logarithms of the three around it: the Hann
        // window's main lobe is nearly Gaussian, so this is close to unbiased.
        const double a = std::log(std::max(Summed[static_cast<std::size_t>(peak - 1)], 1e-30));
        const double p = std::log(std::max(Summed[static_cast<std::size_t>(peak)], 1e-30));
        const double c = std::log(std::max(Summed[static_cast<std::size_t>(peak + 1)], 1e-30));
        const double curve = a - 2.0 * p + c;
        const double between = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        const double measured =
            (static_cast<double>(peak - static_cast<std::ptrdiff_t>(Half)) + between) * BinHz();
        Carrier += FollowGain * (measured - Carrier);
        LastSeen = Frames;
    } else if (Frames - LastSeen > LostAfter) {
        IsLocked = false;
        Candidate = -1;
    }
    std::fill(Summed.begin(), Summed.end(), 0.0);
    SummedFloor = 0.0;
    SummedFrames = 0;
}
