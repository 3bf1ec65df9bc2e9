// A complex FFT of one size through FFTW, with buffers of its own.
#pragma once

#include "decoder/sdr/IqSource.h"

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

class ComplexFft {
public:
    // direction: FFTW_FORWARD or FFTW_BACKWARD; unnormalised either way. `measured`: FFTW times a few
    // ways of computing it first (a fraction of a second), for a transform run millions of times.
    ComplexFft(std::size_t size, int direction, bool measured = false);
    std::span<IqSample> In() { return {In_.get(), Size}; }
    std::span<const IqSample> Out() const { return {Out_.get(), Size}; }
    void Run() { fftwf_execute(Plan.get()); }

private:
    struct Free {
        void operator()(IqSample* p) const { fftwf_free(p); }
    };
    struct Destroy {
        void operator()(fftwf_plan p) const { fftwf_destroy_plan(p); }
    };
    std::size_t Size;
    std::unique_ptr<IqSample, Free> In_;
    std::unique_ptr<IqSample, Free> Out_;
    std::unique_ptr<std::remove_pointer_t<fftwf_plan>, Destroy> Plan;
};
