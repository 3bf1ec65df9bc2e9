// The sound-card source: 16-bit capture at the first rate and channel count the device accepts.
#include "decoder/audio/AlsaSource.h"

#include "decoder/audio/ChannelChoice.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The buffering asked of ALSA, 0.2 s: how late the audio may come, and how long the decoder may be
// busy before an overrun.
constexpr unsigned LatencyMicroseconds = 200000;
// Tried from left to right, so the order is the preference.
constexpr std::array<unsigned, 5> Rates{8000, 48000, 44100, 16000, 96000};
constexpr std::array<unsigned, 2> ChannelCounts{1, 2};

// ALSA prints its own errors to standard error; the source reports them once, in its own words.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Lets the unique_ptr close the device on every way out, including an exception in the
// constructor.
struct ClosePcm {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

} // namespace

struct AlsaSource::Impl {
    std::unique_ptr<snd_pcm_t, ClosePcm> Pcm;
    unsigned Rate = 0;
    unsigned Channels = 0;
    std::vector<std::int16_t> Interleaved;
    // Empty until the first successful read, as the channel count is not known before the
    // constructor has settled it.
    std::optional<ChannelChoice> Mixer;
    std::string Description;
};

AlsaSource::AlsaSource(const std::string& device) : Self(std::make_unique<Impl>()) {
    // The handler applies to ALSA in the whole process, not just to this device.
    snd_lib_error_set_handler(Quiet);
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (opened < 0)
        throw std::runtime_error("cannot open the sound card " + device +
                                 " for capture: " + snd_strerror(opened));
    // Owned from here on, so that the exception for a missing format below still closes the
    // device.
    Self->Pcm.reset(pcm);
    int result = -1;
    // Channels are the outer loop: mono is tried at all five rates before stereo at 8000 Hz.
    for (unsigned channels : ChannelCounts)
        for (unsigned rate : Rates) {
            // The 1 before the latency lets ALSA resample, so an accepted rate need not be one the
            // hardware runs at.
            result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                                        rate, 1, LatencyMicroseconds);
            if (result == 0) {
                Self->Rate = rate;
                Self->Channels = channels;
                Self->Description = device + ", " + std::to_string(rate) + " Hz, " +
                                    (channels == 1 ? "mono" : "stereo, the better channel");
                return;
            }
        }
    // The reason given is that of the last attempt, stereo at 96000 Hz.
    throw std::runtime_error("the sound card " + device +
                             " offers no usable capture format: " + snd_strerror(result));
}

AlsaSource::~AlsaSource() = default;

double AlsaSource::SampleRate() const {
    return Self->Rate;
}

const std::string& AlsaSource::Description() const {
    return Self->Description;
}

// Returns the number of mono samples written to the front of `out`. Zero means a signal
// interrupted the wait, not the end of the audio; a read without frames goes round again to keep
// that meaning.
std::size_t AlsaSource::Read(std::span<float> out) {
    Impl& s = *Self;
    // ALSA counts frames and the buffer counts samples: room for 1024 frames of stereo takes 2048
    // entries.
    s.Interleaved.resize(out.size() * s.Channels);
    for (;;) {
        const snd_pcm_sframes_t got =
            snd_pcm_readi(s.Pcm.get(), s.Interleaved.data(), static_cast<snd_pcm_uframes_t>(out.size()));
        if (got >= 0) {
            const auto frames = static_cast<std::size_t>(got);
            if (!s.Mixer)
                s.Mixer.emplace(s.Channels);
            // The factor maps 16-bit samples to -1 up to just below 1: 16384 becomes 0.5.
            s.Mixer->Mix(std::span<const std::int16_t>(s.Interleaved).first(frames * s.Channels),
                         out.first(frames), 1.0f / 32768.0f);
            if (frames > 0)
                return frames;
            continue;
        }
        // Tested before the recovery, which would treat an interruption as handled and keep the
        // caller from seeing the stop request.
        if (got == -EINTR)
            return 0; // a signal: the caller decides whether to stop
        // An overrun or a suspend loses some audio; the decoder copes with the gap.
        const int recovered = snd_pcm_recover(s.Pcm.get(), static_cast<int>(got), 1);
        if (recovered < 0)
            throw std::runtime_error(std::string("the sound card stopped: ") + snd_strerror(recovered));
    }
}
