// An IQ recording: any bytes, as raw samples of the format the first byte picks or as a 2-channel WAV, are
// read as finite samples or refused with a message naming the file.
#include "decoder/sdr/IqFiles.h"
#include "tests/fuzz/FuzzInput.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

void ReadSome(const std::string& path, const IqFileOptions& options) {
    std::unique_ptr<IqSource> source;
    try {
        source = OpenIqFile(path, options);
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos);
        return;
    }
    FUZZ_CHECK(source->SampleRate() > 0.0);
    std::vector<IqSample> block(1000);
    // A tiny WAV can claim hours: a bounded number of reads keeps each run short.
    for (int reads = 0; reads < 32; ++reads) {
        const std::size_t count = source->Read(block);
        if (count == 0)
            break;
        FUZZ_CHECK(count <= block.size());
        for (std::size_t i = 0; i < count; ++i)
            FUZZ_CHECK(std::isfinite(block[i].real()) && std::isfinite(block[i].imag()));
    }
    source->Damage();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const IqFormat Formats[] = {IqFormat::U8, IqFormat::S8, IqFormat::S16, IqFormat::F32};
    const MemoryFile raw(data + 1, size - 1);
    ReadSome(raw.Path(), {.Format = Formats[data[0] % 4], .SampleRate = 2048000});

    static const std::string wav = "/tmp/caldrine-fuzz-iq-" + std::to_string(getpid()) + ".wav";
    {
        std::ofstream out(wav, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ReadSome(wav, {});
    std::remove(wav.c_str());
    return 0;
}
