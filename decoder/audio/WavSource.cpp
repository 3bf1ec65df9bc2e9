// The recording source.
#include "decoder/audio/WavSource.h"

#include <sndfile.h>

#include <stdexcept>

namespace {

constexpr int LowestRate = 8000;
constexpr int HighestRate = 192000;

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

} // namespace

struct WavSource::Impl {
    SF_INFO Info{};
    std::unique_ptr<SNDFILE, CloseFile> File;
    std::vector<float> Interleaved;
    sf_count_t Frames = 0;
};

WavSource::WavSource(const std::string& path) : Self(std::make_unique<Impl>()) {
    Self->File.reset(sf_open(path.c_str(), SFM_READ, &Self->Info));
    if (!Self->File)
        throw std::runtime_error("cannot read the audio file " + path + ": " + sf_strerror(nullptr));
    if (Self->Info.samplerate < LowestRate || Self->Info.samplerate > HighestRate)
        throw std::runtime_error("the audio file " + path + " has a sample rate of " +
                                 std::to_string(Self->Info.samplerate) + " Hz; 8000 Hz or more is needed");
    if (Self->Info.channels < 1)
        throw std::runtime_error("the audio file " + path + " has no channels");
}

WavSource::~WavSource() = default;

double WavSource::SampleRate() const {
    return Self->Info.samplerate;
}

int WavSource::Channels() const {
    return Self->Info.channels;
}

std::size_t WavSource::Read(std::span<float> out) {
    Impl& s = *Self;
    const auto channels = static_cast<std::size_t>(s.Info.channels);
    s.Interleaved.resize(out.size() * channels);
    const sf_count_t got =
        sf_readf_float(s.File.get(), s.Interleaved.data(), static_cast<sf_count_t>(out.size()));
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += s.Interleaved[i * channels + c];
        out[i] = sum / static_cast<float>(channels);
    }
    s.Frames += static_cast<sf_count_t>(frames);
    return frames;
}

double WavSource::Progress() const {
    return Self->Info.frames > 0 ? static_cast<double>(Self->Frames) / static_cast<double>(Self->Info.frames)
                                 : 1.0;
}
