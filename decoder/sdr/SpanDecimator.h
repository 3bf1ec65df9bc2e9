// The part of a dongle's band that is searched for the sonde, brought down to a rate that fits it: an
// overlap-save filter in the frequency domain (FFTW) that keeps only the span's bins, which costs a few
// nanoseconds a sample at 2 MS/s where a time-domain filter would cost tens.
#pragma once

#include "decoder/sdr/Fft.h"

#include <liquid/liquid.h>

#include <vector>

class SpanDecimator {
public:
    // Keeps `bandwidthHz` around `centreHz` (from the input's centre) at the input rate divided by the
    // largest whole factor that leaves the band a quarter of room beside it.
    SpanDecimator(double inputRate, double bandwidthHz, double centreHz);
    ~SpanDecimator();
    SpanDecimator(const SpanDecimator&) = delete;
    SpanDecimator& operator=(const SpanDecimator&) = delete;

    double OutputRate() const { return InputRate / static_cast<double>(Factor); }
    // The centre actually kept (the wanted one rounded to the filter's frequency steps).
    double CentreHz() const { return Centre; }
    // Appends the decimated samples of `in` to `out`.
    void Push(std::span<const IqSample> in, std::vector<IqSample>& out);

private:
    void RunBlock(std::vector<IqSample>& out);

    double InputRate;
    std::size_t Factor;
    double Centre = 0.0;
    std::size_t Size = 0;    // of the input FFT
    std::size_t Overlap = 0; // samples kept from one block into the next
    std::size_t Bins = 0;    // of the output FFT
    std::unique_ptr<ComplexFft> Forward;
    std::unique_ptr<ComplexFft> Backward;
    std::vector<IqSample> Response; // of the kept bins, in the output FFT's order
    std::vector<std::size_t> Kept;  // the input FFT's bin for each output bin
    std::size_t Filled = 0;
    nco_crcf Mixer = nullptr; // without decimation: only the shift
};
