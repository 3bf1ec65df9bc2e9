/*
 * Allocates a transform's two buffers through FFTW, zeroes them and builds a single-precision plan
 * bound to them, so that a caller fills the input, runs the plan and reads the output.
 */
#include "decoder/sdr/Fft.h"

#include <new>

namespace {

IqSample* Allocate(std::size_t size) {
    auto* memory = static_cast<IqSample*>(fftwf_malloc(sizeof(IqSample) * size));
    if (memory == nullptr)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < size; ++i)
        memory[i] = {};
    return memory;
}

} // namespace

ComplexFft::ComplexFft(std::size_t size, int direction, bool measured)
    : Size(size), In_(Allocate(size)), Out_(Allocate(size)) {
    // std::complex<float> and fftwf_complex share their layout.
    Plan.reset(fftwf_plan_dft_1d(static_cast<int>(size), reinterpret_cast<fftwf_complex*>(In_.get()),
                                 reinterpret_cast<fftwf_complex*>(Out_.get()), direction,
                                 measured ? FFTW_MEASURE : FFTW_ESTIMATE));
    // A null plan leaves through bad_alloc, and the two buffers already built are freed by their
    // own deleters.
    if (Plan == nullptr)
        throw std::bad_alloc();
    // Measuring wrote into the buffers.
    for (std::size_t i = 0; i < size; ++i)
        In_.get()[i] = {};
}
