// A SigMF description: any text gives a usable sample rate and type or a message, never anything else.
#include "decoder/sdr/IqFiles.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const SigmfDescription description = ParseSigmfMeta(AsText(data, size));
        FUZZ_CHECK(description.SampleRate > 0.0 && std::isfinite(description.SampleRate));
        FUZZ_CHECK(std::isfinite(description.CenterHz));
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(error.what()[0] != '\0');
    }
    return 0;
}
