// A recording: any bytes are read as audio or refused with an error naming the file, and the Morse
// decoder takes whatever samples come out.
#include "decoder/audio/MorseDecoder.h"
#include "decoder/audio/WavSource.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    std::unique_ptr<WavSource> source;
    try {
        source = std::make_unique<WavSource>(file.Path());
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(std::string(error.what()).find(file.Path()) != std::string::npos);
        return 0;
    }
    const double rate = source->SampleRate();
    FUZZ_CHECK(rate > 0 && std::isfinite(rate));
    MorseDecoder decoder(rate);
    std::vector<float> samples(4096);
    // A tiny file can claim hours of audio; a bounded number of reads keeps each run short.
    for (int reads = 0; reads < 64; ++reads) {
        const std::size_t count = source->Read(samples);
        if (count == 0)
            break;
        FUZZ_CHECK(count <= samples.size());
        decoder.Process(std::span<const float>(samples.data(), count));
    }
    decoder.Finish();
    return 0;
}
