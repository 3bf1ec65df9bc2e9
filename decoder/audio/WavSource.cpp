// The recording source. libsndfile's own messages name its internals, and a decoder it tries on
// unrecognised bytes may write to the terminal; the user gets one message about the file instead.
#include "decoder/audio/WavSource.h"

#include "decoder/audio/ChannelChoice.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

// Both ends are accepted: the constructor refuses a rate only when it is below the first or above
// the second, and BadRate quotes the same two numbers in its message.
constexpr int LowestRate = 8000;
constexpr int HighestRate = 192000;
constexpr std::uint32_t UnknownLength = 0xFFFFFFFFu; // a WAV written as a stream, its length never filled in

// unique_ptr calls its deleter only for a non-null pointer, so sf_close is not reached when
// sf_open has failed.
struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Standard error sent to /dev/null for the object's lifetime.
class QuietStandardError {
public:
    // Descriptor 2 belongs to the whole process, so messages from other threads vanish too while
    // this object lives. If either dup or open fails, standard error is left as it was.
    QuietStandardError() : Saved(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (Saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~QuietStandardError() {
        if (Saved >= 0) {
            dup2(Saved, STDERR_FILENO);
            close(Saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int Saved;
};

std::runtime_error Unreadable(const std::string& path, const std::string& why) {
    return std::runtime_error("cannot read the audio file " + path + ": " + why);
}

// Why the file cannot be opened at all, before the library looks at it; empty when it can.
std::string AccessProblem(const std::string& path) {
    // A missing file is tested before the error code, because status may report it through both.
    // Other failures, such as a directory that may not be searched, fall through to the trial
    // opening below, whose errno supplies the reason.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return "it does not exist";
    if (!error && status.type() != std::filesystem::file_type::regular)
        return "it is not a regular file";
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        return std::strerror(errno);
    return {};
}

// Only a system error passes on the library's text; every other code gets wording of our own, with
// the damaged header as the answer for codes not listed.
std::string FormatProblem(int code, const std::string& library) {
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "it is not in a known audio format (WAV, FLAC, Ogg, AIFF, ...)";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "its samples are in an encoding that cannot be read";
    case SF_ERR_SYSTEM:
        return library;
    default:
        return "its header is damaged";
    }
}

// Reads an unsigned little-endian number of up to four bytes, last byte first. The bytes 40 1F 00
// 00 (hex) give 0, 0, 1F and then 1F40, which is 8000. The caller keeps at + length within the
// array.
template <std::size_t N>
std::uint32_t Little(const std::array<unsigned char, N>& bytes, std::size_t at, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

// What a RIFF WAV header says, read apart from the library: its rate (for a clear message when the
// library refuses it) and the length of its samples (to tell a file cut short).
struct WavHeader {
    std::uint32_t Rate = 0;
    std::uint32_t Channels = 0;
    std::uint64_t DataBytes = 0;  // announced; 0 when the header does not say
    std::uint64_t DataOffset = 0; // where the samples begin
};

// Walks the chunks up to "data" and gives nothing for a file that does not start as RIFF/WAVE.
// Fields whose chunk was not met before that stay zero, so a caller must treat a zero as "not
// said".
std::optional<WavHeader> ReadWavHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 8> chunk{};
    std::array<char, 4> wave{};
    if (!in.read(reinterpret_cast<char*>(chunk.data()), 8) || std::memcmp(chunk.data(), "RIFF", 4) != 0 ||
        !in.read(wave.data(), 4) || std::memcmp(wave.data(), "WAVE", 4) != 0)
        return std::nullopt;
    WavHeader header;
    while (in.read(reinterpret_cast<char*>(chunk.data()), 8)) {
        const std::uint32_t size = Little(chunk, 4, 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16) {
            std::array<unsigned char, 16> format{};
            if (!in.read(reinterpret_cast<char*>(format.data()), 16))
                return std::nullopt;
            header.Channels = Little(format, 2, 2);
            header.Rate = Little(format, 4, 4);
            // Sixteen bytes of the chunk are already consumed. A size of 18 skips 2 more; a size
            // of 17 skips 1 and the padding byte. The test for size >= 16 keeps this unsigned
            // subtraction from wrapping.
            in.seekg(size - 16 + (size & 1u), std::ios::cur);
            continue;
        }
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            // An unknown length becomes 0, which turns off the check for missing audio in the
            // constructor.
            header.DataBytes = size == UnknownLength ? 0 : size;
            header.DataOffset = static_cast<std::uint64_t>(in.tellg());
            return header;
        }
        in.seekg(size + (size & 1u), std::ios::cur); // chunks are padded to even lengths
    }
    return header;
}

std::runtime_error BadRate(const std::string& path, long long rate) {
    return std::runtime_error("the audio file " + path + " has a sample rate of " + std::to_string(rate) +
                              " Hz; rates from " + std::to_string(LowestRate) + " to " +
                              std::to_string(HighestRate) + " Hz can be decoded");
}

} // namespace

// Mixer is optional because the channel count is known only after opening. The constructor fills
// it or throws, so the methods use it without a check.
struct WavSource::Impl {
    SF_INFO Info{};
    std::unique_ptr<SNDFILE, CloseFile> File;
    std::vector<float> Interleaved;
    std::optional<ChannelChoice> Mixer;
    sf_count_t Frames = 0;
    double MissingSeconds = 0.0;
};

WavSource::WavSource(const std::string& path) : Self(std::make_unique<Impl>()) {
    if (const std::string problem = AccessProblem(path); !problem.empty())
        throw Unreadable(path, problem);
    {
        // The inner scope ends the silence straight after sf_open, so later messages reach the
        // terminal again.
        const QuietStandardError quiet;
        Self->File.reset(sf_open(path.c_str(), SFM_READ, &Self->Info));
    }
    const std::optional<WavHeader> header = ReadWavHeader(path);
    if (!Self->File) {
        // Channels are tested before the rate: a header without a usable format chunk has zero for
        // both, and would otherwise be reported as a rate of 0 Hz.
        if (header && header->Channels == 0)
            throw Unreadable(path, "its header gives no channels");
        if (header && (header->Rate < LowestRate || header->Rate > HighestRate))
            throw BadRate(path, header->Rate);
        // With no handle to ask, a null pointer makes the library report its latest failure to
        // open.
        throw Unreadable(path, FormatProblem(sf_error(nullptr), sf_strerror(nullptr)));
    }
    const SF_INFO& info = Self->Info;
    if (info.samplerate < LowestRate || info.samplerate > HighestRate)
        throw BadRate(path, info.samplerate);
    if (info.channels < 1)
        throw Unreadable(path, "its header gives no channels");
    Self->Mixer.emplace(static_cast<std::size_t>(info.channels));
    // The bytes per frame come from what is there, not from the sample format. With 1,920,000
    // bytes announced, 960,000 present and 480,000 frames counted at 48,000 Hz, a frame takes 2
    // bytes, so the missing 960,000 bytes are 480,000 frames, or 10 seconds.
    if (header && header->DataBytes > 0 && info.frames > 0) {
        const std::uint64_t fileSize = std::filesystem::file_size(path);
        const std::uint64_t present = fileSize > header->DataOffset ? fileSize - header->DataOffset : 0;
        if (present < header->DataBytes) {
            const double bytesPerFrame = static_cast<double>(present) / static_cast<double>(info.frames);
            Self->MissingSeconds =
                static_cast<double>(header->DataBytes - present) / bytesPerFrame / info.samplerate;
        }
    }
}

WavSource::~WavSource() = default;

double WavSource::SampleRate() const {
    return Self->Info.samplerate;
}

int WavSource::Channels() const {
    return Self->Info.channels;
}

double WavSource::MissingSeconds() const {
    return Self->MissingSeconds;
}

int WavSource::ChosenChannel() const {
    return Self->Mixer->Chosen();
}

// Sizes are in frames: out receives one mixed sample per frame, while Interleaved holds a value
// for each channel. Fewer frames than asked for may come back, and only that many samples of out
// are written. The running total feeds Progress.
std::size_t WavSource::Read(std::span<float> out) {
    Impl& s = *Self;
    const auto channels = static_cast<std::size_t>(s.Info.channels);
    s.Interleaved.resize(out.size() * channels);
    const sf_count_t got =
        sf_readf_float(s.File.get(), s.Interleaved.data(), static_cast<sf_count_t>(out.size()));
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    s.Mixer->Mix(std::span<const float>(s.Interleaved).first(frames * channels), out.first(frames));
    s.Frames += static_cast<sf_count_t>(frames);
    return frames;
}

double WavSource::Progress() const {
    // Without a frame count there is nothing to divide by, so progress reads as complete from the
    // start.
    return Self->Info.frames > 0 ? static_cast<double>(Self->Frames) / static_cast<double>(Self->Info.frames)
                                 : 1.0;
}
