// The recent baseband samples that every stage of the sequence decoder reads: prefix sums of the
// samples (so that any window's integral costs two look-ups), and for each sample the noise variance
// and the squelch that the tone search gave with it.
//
// Units: ticks count baseband samples from the start; amplitudes are those of one baseband sample,
// noise the variance of one.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::int64_t RingSize = 1 << 15; // baseband samples kept: over a minute at 500 per second
inline constexpr std::int64_t ReachLimit = RingSize / 2; // no arrival, decision or look back spans more

class BasebandRing {
public:
    BasebandRing() : SumRe(RingSize), SumIm(RingSize), NoiseVariance(RingSize), Squelch(RingSize) {}

    static std::size_t At(std::int64_t tick) { return static_cast<std::size_t>(tick & (RingSize - 1)); }

    // Samples pushed so far; the next sample's tick.
    std::int64_t Count() const { return Count_; }

    // What the tone search says of the sample about to be pushed.
    void Describe(double noise, bool present) {
        NoiseVariance[At(Count_)] = noise;
        Squelch[At(Count_)] = present ? 1 : 0;
    }
    void Push(std::complex<double> sample) {
        SumRe[At(Count_ + 1)] = SumRe[At(Count_)] + sample.real();
        SumIm[At(Count_ + 1)] = SumIm[At(Count_)] + sample.imag();
        ++Count_;
    }
    // The squelch opened late: an earlier sample counts as the signal's.
    void MarkPresent(std::int64_t tick) { Squelch[At(tick)] = 1; }

    // The sum of the samples [from, to).
    std::complex<double> Integral(std::int64_t from, std::int64_t to) const {
        return {SumRe[At(to)] - SumRe[At(from)], SumIm[At(to)] - SumIm[At(from)]};
    }
    double Noise(std::int64_t tick) const { return NoiseVariance[At(tick)]; }
    bool Present(std::int64_t tick) const { return Squelch[At(tick)] != 0; }

private:
    std::int64_t Count_ = 0;
    // Prefix sums: entry k is the sum of samples 0..k-1.
    std::vector<double> SumRe, SumIm;
    std::vector<double> NoiseVariance;
    std::vector<std::uint8_t> Squelch;
};
