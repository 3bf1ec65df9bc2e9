// IQ recordings: SigMF (a .sigmf-meta description beside its .sigmf-data), raw interleaved samples of a
// given format and rate, and 2-channel WAV (I left, Q right).
#pragma once

#include "decoder/sdr/IqSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class IqFormat { U8, S8, S16, F32 };

// "u8", "s8", "s16", "f32"; raises std::invalid_argument naming the accepted ones.
IqFormat IqFormatNamed(std::string_view name);
std::size_t BytesPerSample(IqFormat format); // of one complex sample
// Converts whole complex samples from little-endian bytes; `bytes` holds out.size() samples.
void ConvertIq(IqFormat format, const std::uint8_t* bytes, std::span<IqSample> out);

struct SigmfDescription {
    IqFormat Format = IqFormat::U8;
    double SampleRate = 0.0;
    double CenterHz = 0.0; // the first capture's core:frequency, 0 when not given
};

// Reads a SigMF metadata text; raises std::runtime_error saying what is missing or not supported.
SigmfDescription ParseSigmfMeta(std::string_view text);

struct IqFileOptions {
    std::optional<IqFormat> Format; // raw files: the sample format (default u8)
    double SampleRate = 0.0;        // raw files: needed; others: from the file
};

// Opens a recording by its name: .sigmf-meta or .sigmf-data (or a name whose .sigmf-meta exists) as SigMF,
// .wav as WAV, anything else as raw samples. Raises std::runtime_error naming the file and the problem.
std::unique_ptr<IqSource> OpenIqFile(const std::string& path, const IqFileOptions& options);
