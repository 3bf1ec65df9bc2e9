// The span's overlap-save decimator.
#include "decoder/sdr/SpanDecimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Room = 1.25;           // output rate over the kept bandwidth
constexpr std::size_t OutputBins = 512; // of the output FFT: the input FFT is this times the factor
constexpr double Cutoff = 0.4;          // of the output rate, each side
constexpr std::size_t OverlapShare = 8; // the filter spans an eighth of the FFT: 1025 taps at 2 MS/s

// A Blackman-windowed sinc of `taps` taps, cutoff as a share of the rate, unit gain at 0 Hz.
std::vector<float> Lowpass(std::size_t taps, double cutoff) {
    std::vector<float> h(taps);
    const double middle = static_cast<double>(taps - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t n = 0; n < taps; ++n) {
        const double x = static_cast<double>(n) - middle;
        const double sinc =
            x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(taps - 1);
        const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        h[n] = static_cast<float>(sinc * window);
        sum += sinc * window;
    }
    for (float& tap : h)
        tap = static_cast<float>(tap / sum);
    return h;
}

} // namespace

SpanDecimator::SpanDecimator(double inputRate, double bandwidthHz, double centreHz)
    : InputRate(inputRate),
      Factor(static_cast<std::size_t>(std::max(1.0, std::floor(inputRate / (Room * bandwidthHz))))) {
    if (Factor == 1) {
        Centre = centreHz;
        if (centreHz != 0.0) {
            Mixer = nco_crcf_create(LIQUID_VCO);
            nco_crcf_set_frequency(Mixer, static_cast<float>(2.0 * std::numbers::pi * centreHz / inputRate));
        }
        return;
    }
    Size = OutputBins * Factor;
    Overlap = Size / OverlapShare;
    Bins = OutputBins;
    // The shift is a whole multiple of OverlapShare bins: every block then starts at a whole turn of the
    // shift, since blocks advance by the rest of the FFT.
    const double bin = inputRate / static_cast<double>(Size);
    const auto step = static_cast<std::ptrdiff_t>(OverlapShare);
    const std::ptrdiff_t shift =
        step * static_cast<std::ptrdiff_t>(std::lround(centreHz / (static_cast<double>(step) * bin)));
    Centre = static_cast<double>(shift) * bin;
    Forward = std::make_unique<ComplexFft>(Size, FFTW_FORWARD, true);
    Backward = std::make_unique<ComplexFft>(Bins, FFTW_BACKWARD);
    const std::vector<float> h = Lowpass(Overlap + 1, Cutoff / static_cast<double>(Factor));
    std::span<IqSample> in = Forward->In();
    std::fill(in.begin(), in.end(), IqSample{});
    for (std::size_t n = 0; n < h.size(); ++n)
        in[n] = h[n] / static_cast<float>(Size); // the inverse FFT's scale folded in
    Forward->Run();
    const auto size = static_cast<std::ptrdiff_t>(Size);
    const auto bins = static_cast<std::ptrdiff_t>(Bins);
    for (std::ptrdiff_t j = 0; j < bins; ++j) {
        const std::ptrdiff_t offset = j < bins / 2 ? j : j - bins;
        Kept.push_back(static_cast<std::size_t>(((shift + offset) % size + size) % size));
        Response.push_back(Forward->Out()[static_cast<std::size_t>((offset + size) % size)]);
    }
    std::fill(in.begin(), in.end(), IqSample{});
    Filled = Overlap; // the first block's history is silence
}

SpanDecimator::~SpanDecimator() {
    if (Mixer != nullptr)
        nco_crcf_destroy(Mixer);
}

void SpanDecimator::Push(std::span<const IqSample> in, std::vector<IqSample>& out) {
    if (Factor == 1) {
        const std::size_t start = out.size();
        out.insert(out.end(), in.begin(), in.end());
        if (Mixer != nullptr)
            nco_crcf_mix_block_down(Mixer, out.data() + start, out.data() + start,
                                    static_cast<unsigned>(in.size()));
        return;
    }
    std::span<IqSample> block = Forward->In();
    while (!in.empty()) {
        const std::size_t take = std::min(in.size(), Size - Filled);
        std::copy_n(in.begin(), take, block.begin() + static_cast<std::ptrdiff_t>(Filled));
        Filled += take;
        in = in.subspan(take);
        if (Filled == Size)
            RunBlock(out);
    }
}

void SpanDecimator::RunBlock(std::vector<IqSample>& out) {
    std::span<IqSample> block = Forward->In();
    Forward->Run();
    const std::span<const IqSample> spectrum = Forward->Out();
    std::span<IqSample> narrow = Backward->In();
    for (std::size_t j = 0; j < Bins; ++j)
        narrow[j] = spectrum[Kept[j]] * Response[j];
    Backward->Run();
    const std::span<const IqSample> result = Backward->Out();
    out.insert(out.end(), result.begin() + static_cast<std::ptrdiff_t>(Overlap / Factor), result.end());
    std::copy(block.end() - static_cast<std::ptrdiff_t>(Overlap), block.end(), block.begin());
    Filled = Overlap;
}
