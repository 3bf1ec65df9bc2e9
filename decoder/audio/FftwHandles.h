// What every FFTW user of the decoder needs: owners of FFTW's buffers and plans, and transform sizes.
#pragma once

#include <fftw3.h>

namespace FftwHandles {

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
struct PlanDestroy {
    void operator()(fftwf_plan p) const { fftwf_destroy_plan(p); }
};

// The smallest power of two of at least 256 points that holds n samples.
inline int PowerOfTwoAtLeast(double n) {
    int p = 256;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace FftwHandles
