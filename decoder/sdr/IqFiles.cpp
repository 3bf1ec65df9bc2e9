// Reading IQ recordings. Raw and SigMF data are read in large blocks and converted in place, since a
// dongle's hour holds seven gigabytes; WAV goes through libsndfile like the audio recordings.
#include "decoder/sdr/IqFiles.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The opening words matter: OpenSigmf looks for them to tell a message that already names its file
// from a bare reason that still needs the path.
std::runtime_error Unreadable(const std::string& path, const std::string& why) {
    return std::runtime_error("cannot read the IQ recording " + path + ": " + why);
}

struct CloseStdio {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Samples stored one after another in a file, from a byte offset to its end.
class RawIqReader : public IqSource {
public:
    RawIqReader(const std::string& path, IqFormat format, double rate, double centerHz)
        : Path(path), Format(format), Rate(rate), Center(centerHz), SampleBytes(BytesPerSample(format)) {
        // The negated test refuses NaN along with zero and negative rates; infinity needs the
        // second one.
        if (!(rate > 0.0) || !std::isfinite(rate))
            throw Unreadable(path, "its sample rate is not known (give --rate)");
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            throw Unreadable(path, "it is a folder");
        File.reset(std::fopen(path.c_str(), "rb"));
        if (!File)
            throw Unreadable(path, std::strerror(errno));
        const auto size = std::filesystem::file_size(path, error);
        // An unknown size, as a pipe has, is kept as 0: Progress then answers 0 instead of
        // dividing by it, and the check for an empty file is passed over.
        Size = error ? 0 : size;
        if (!error && Size < SampleBytes)
            throw Unreadable(path, "it holds no samples");
    }

    double SampleRate() const override { return Rate; }
    double CenterHz() const override { return Center; }
    double Progress() const override {
        return Size == 0 ? 0.0 : std::min(1.0, static_cast<double>(Consumed) / static_cast<double>(Size));
    }
    std::string Damage() const override {
        if (Leftover == 0)
            return {};
        return Path + " ends inside a sample: its last " + std::to_string(Leftover) +
               " bytes were left out (a recording cut short?)";
    }

    // Asks for a whole number of samples, so a full read ends on a sample boundary and only the
    // tail of the file can be split. With s16, a request for 1000 samples is 4000 bytes; if 1002
    // arrive, 250 samples are returned and 2 bytes are noted for Damage.
    std::size_t Read(std::span<IqSample> out) override {
        Bytes.resize(out.size() * SampleBytes);
        const std::size_t got = std::fread(Bytes.data(), 1, Bytes.size(), File.get());
        if (got < Bytes.size() && std::ferror(File.get()))
            throw Unreadable(Path, std::strerror(errno));
        Consumed += got;
        const std::size_t samples = got / SampleBytes;
        // At the end a further read gets 0 bytes; without the test for that, it would overwrite
        // the remainder with 0 and Damage would fall silent.
        if (got > 0 && got < Bytes.size())
            Leftover = got % SampleBytes;
        ConvertIq(Format, Bytes.data(), out.first(samples));
        return samples;
    }

private:
    std::string Path;
    IqFormat Format;
    double Rate;
    double Center;
    std::size_t SampleBytes;
    std::unique_ptr<std::FILE, CloseStdio> File;
    std::uintmax_t Size = 0;
    // In bytes, the split tail included, so that Progress reaches 1 for a damaged file too.
    std::uintmax_t Consumed = 0;
    std::size_t Leftover = 0;
    std::vector<std::uint8_t> Bytes;
};

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

class WavIqReader : public IqSource {
public:
    explicit WavIqReader(const std::string& path) : Path(path) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw Unreadable(path,
                             std::filesystem::exists(path, error) ? "it is not a file" : "no such file");
        File.reset(sf_open(path.c_str(), SFM_READ, &Info));
        if (!File)
            throw Unreadable(path, "it is not a WAV recording the program can read");
        if (Info.channels != 2)
            throw Unreadable(path, "it has " + std::to_string(Info.channels) +
                                       " channels; an IQ recording has two (I and Q)");
        if (Info.samplerate <= 0)
            throw Unreadable(path, "its sample rate is not valid");
    }

    double SampleRate() const override { return Info.samplerate; }
    double Progress() const override {
        return Info.frames <= 0
                   ? 0.0
                   : std::min(1.0, static_cast<double>(Frames) / static_cast<double>(Info.frames));
    }
    std::size_t Read(std::span<IqSample> out) override {
        // std::complex<float> is laid out as two floats: libsndfile fills the pairs directly.
        const sf_count_t got = sf_readf_float(File.get(), reinterpret_cast<float*>(out.data()),
                                              static_cast<sf_count_t>(out.size()));
        // A negative result must not reach the cast, where it would become a huge count; it ends
        // the reading like an end of file.
        const std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
        Frames += got > 0 ? got : 0;
        // A float WAV can hold NaN or infinity. If either half of a pair is bad the whole sample
        // becomes zero, while ConvertIq zeroes the two values separately.
        for (IqSample& sample : out.first(count))
            if (!std::isfinite(sample.real()) || !std::isfinite(sample.imag()))
                sample = {};
        return count;
    }
    std::string Damage() const override {
        // Frames counts what Read has handed out, so the difference means damage only once Read
        // has returned 0. A header of 1000 frames with 900 read gives 100.
        if (Info.frames > 0 && Frames < Info.frames)
            return Path + " is cut short: its header announces " + std::to_string(Info.frames - Frames) +
                   " samples more than it holds";
        return {};
    }

private:
    std::string Path;
    // Zeroed because libsndfile expects an empty format field when opening a file for reading;
    // sf_open then fills it from the header.
    SF_INFO Info{};
    std::unique_ptr<SNDFILE, CloseSndfile> File;
    sf_count_t Frames = 0;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Unreadable(path, std::filesystem::exists(path) ? "it cannot be opened" : "no such file");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool EndsWith(const std::string& text, std::string_view end) {
    // The length test has to come first: for a text shorter than the ending the subtraction would
    // wrap round and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::unique_ptr<IqSource> OpenSigmf(const std::string& base) {
    const std::string metaPath = base + ".sigmf-meta";
    const std::string dataPath = base + ".sigmf-data";
    SigmfDescription description;
    try {
        description = ParseSigmfMeta(ReadText(metaPath));
    } catch (const std::runtime_error& error) {
        const std::string why = error.what();
        // ReadText has put the path in its message already; ParseSigmfMeta never knows it and gets
        // metaPath added here.
        throw why.starts_with("cannot read") ? error : Unreadable(metaPath, why);
    }
    if (!std::filesystem::exists(dataPath))
        throw Unreadable(dataPath, "no such file (the samples that " + metaPath + " describes)");
    return std::make_unique<RawIqReader>(dataPath, description.Format, description.SampleRate,
                                         description.CenterHz);
}

} // namespace

IqFormat IqFormatNamed(std::string_view name) {
    if (name == "u8")
        return IqFormat::U8;
    if (name == "s8")
        return IqFormat::S8;
    if (name == "s16")
        return IqFormat::S16;
    if (name == "f32")
        return IqFormat::F32;
    throw std::invalid_argument("the sample format is u8, s8, s16 or f32, not \"" + std::string(name) + "\"");
}

// Both halves of the sample are counted, so u8 takes 2 bytes. The result is never 0, which
// RawIqReader relies on when it divides by it.
std::size_t BytesPerSample(IqFormat format) {
    switch (format) {
    case IqFormat::U8:
    case IqFormat::S8:
        return 2;
    case IqFormat::S16:
        return 4;
    case IqFormat::F32:
        return 8;
    }
    return 2;
}

void ConvertIq(IqFormat format, const std::uint8_t* bytes, std::span<IqSample> out) {
    static_assert(std::endian::native == std::endian::little, "IQ files are little-endian");
    const std::size_t values = out.size() * 2;
    auto* floats = reinterpret_cast<float*>(out.data());
    switch (format) {
    case IqFormat::U8: {
        // A dongle's bytes are offset by half the range: 127.5 is zero. A table, since the bytes may alias
        // the floats for the compiler and this runs 4 million times a second.
        static const std::array<float, 256> Table = [] {
            std::array<float, 256> table{};
            // Byte 0 becomes -1 and 255 becomes 1; 127 and 128 land at about -0.0039 and 0.0039,
            // so no byte gives exactly zero.
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i] = (static_cast<float>(i) - 127.5f) * (1.0f / 127.5f);
            return table;
        }();
        for (std::size_t i = 0; i < values; ++i)
            floats[i] = Table[bytes[i]];
        return;
    }
    case IqFormat::S8:
        // The cast to a signed byte carries the sign: 0x80 is -128 and gives -1, while the highest
        // value, 127, gives 0.992.
        for (std::size_t i = 0; i < values; ++i)
            floats[i] = static_cast<float>(static_cast<std::int8_t>(bytes[i])) * (1.0f / 128.0f);
        return;
    case IqFormat::S16:
        for (std::size_t i = 0; i < values; ++i) {
            std::int16_t value = 0;
            // Copied because the bytes need not be aligned for a 16-bit read. Bytes 00 40 are
            // 16384 and give 0.5.
            std::memcpy(&value, bytes + 2 * i, 2);
            floats[i] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
        return;
    case IqFormat::F32:
        // The limit of 1e6 below also drops damaged values that are finite: 1e30 squared no longer
        // fits a float.
        std::memcpy(floats, bytes, values * sizeof(float));
        // A damaged float file must not hand on infinities or NaNs to the filters.
        for (std::size_t i = 0; i < values; ++i)
            if (!std::isfinite(floats[i]) || std::fabs(floats[i]) > 1e6f)
                floats[i] = 0.0f;
        return;
    }
}

SigmfDescription ParseSigmfMeta(std::string_view text) {
    // With false as the third argument bad JSON gives a discarded value. A parse exception would
    // not be a std::runtime_error and so would slip past the catch in OpenSigmf.
    const nlohmann::json meta = nlohmann::json::parse(text, nullptr, false);
    if (meta.is_discarded() || !meta.is_object())
        throw std::runtime_error("it is not a SigMF description (not a JSON object)");
    const auto global = meta.find("global");
    if (global == meta.end() || !global->is_object())
        throw std::runtime_error("it has no \"global\" object");
    const auto type = global->find("core:datatype");
    if (type == global->end() || !type->is_string())
        throw std::runtime_error("it does not give core:datatype");
    const std::string name = type->get<std::string>();
    SigmfDescription description;
    if (name == "cu8")
        description.Format = IqFormat::U8;
    else if (name == "ci8")
        description.Format = IqFormat::S8;
    else if (name == "ci16_le")
        description.Format = IqFormat::S16;
    else if (name == "cf32_le")
        description.Format = IqFormat::F32;
    else if (name.starts_with("r"))
        throw std::runtime_error("its samples are real (" + name + "); an IQ recording is complex");
    else
        throw std::runtime_error("its sample type " + name +
                                 " is not supported (cu8, ci8, ci16_le, cf32_le)");
    const auto rate = global->find("core:sample_rate");
    if (rate == global->end() || !rate->is_number())
        throw std::runtime_error("it does not give core:sample_rate");
    description.SampleRate = rate->get<double>();
    if (!(description.SampleRate > 0.0) || !std::isfinite(description.SampleRate))
        throw std::runtime_error("its core:sample_rate is not a positive number");
    const auto captures = meta.find("captures");
    // Indexing an empty constant array is undefined in this library, so emptiness is tested first.
    // A description without a usable frequency is still accepted and leaves the centre at 0,
    // unknown.
    if (captures != meta.end() && captures->is_array() && !captures->empty() && (*captures)[0].is_object()) {
        const auto frequency = (*captures)[0].find("core:frequency");
        if (frequency != (*captures)[0].end() && frequency->is_number() &&
            std::isfinite(frequency->get<double>()))
            description.CenterHz = frequency->get<double>();
    }
    return description;
}

std::unique_ptr<IqSource> OpenIqFile(const std::string& path, const IqFileOptions& options) {
    // SigMF is tried before WAV and raw, and the names a.sigmf-meta, a.sigmf-data and a.sigmf all
    // lead to the same base, a. The given options are not used for it.
    for (const std::string_view suffix : {".sigmf-meta", ".sigmf-data", ".sigmf"})
        if (EndsWith(path, suffix))
            return OpenSigmf(path.substr(0, path.size() - suffix.size()));
    // A description beside the file wins over its ending: a.wav leads to a.wav.sigmf-data when
    // a.wav.sigmf-meta exists.
    if (std::filesystem::exists(path + ".sigmf-meta"))
        return OpenSigmf(path);
    if (EndsWith(path, ".wav") || EndsWith(path, ".WAV"))
        return std::make_unique<WavIqReader>(path);
    // Checked here because RawIqReader looks at the rate first and would complain of that for a
    // mistyped name.
    if (!std::filesystem::exists(path))
        throw Unreadable(path, "no such file");
    return std::make_unique<RawIqReader>(path, options.Format.value_or(IqFormat::U8), options.SampleRate,
                                         0.0);
}
