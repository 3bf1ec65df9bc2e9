// The practice source: transmissions keyed one by one as the audio is taken, paced by the clock.
#include "decoder/PracticeAudio.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr double LeadSeconds = 1.0; // key-up audio before the first transmission heard

} // namespace

PracticeSource::PracticeSource(const PracticeOptions& options)
    : Options(options), Sonde(options.Sonde), Tone(options.Tone), Start(std::chrono::steady_clock::now()) {
    // What the sonde sent before we tuned in goes by unheard, keyed only in time.
    while (SondeSeconds < Options.SinceSeconds)
        SondeSeconds += Tone.SecondsOf(Sonde.NextTransmission(SondeSeconds) + " ") * Options.Speedup;
    Tone.Pause(LeadSeconds, Audio);
}

double PracticeSource::SampleRate() const {
    return Options.Tone.SampleRate;
}

void PracticeSource::KeyNext() {
    const double before = Tone.Seconds();
    Tone.Key(Sonde.NextTransmission(SondeSeconds) + " ", Audio);
    SondeSeconds += (Tone.Seconds() - before) * Options.Speedup;
}

std::size_t PracticeSource::Read(std::span<float> out) {
    if (Next > Audio.size() / 2) {
        Audio.erase(Audio.begin(), Audio.begin() + static_cast<std::ptrdiff_t>(Next));
        Next = 0;
    }
    while (Audio.size() - Next < out.size())
        KeyNext();
    const auto due =
        Start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(Given + out.size()) / SampleRate()));
    const auto wait = due - std::chrono::steady_clock::now();
    if (wait > std::chrono::steady_clock::duration::zero()) {
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec pause{static_cast<time_t>(nanoseconds / 1000000000),
                             static_cast<long>(nanoseconds % 1000000000)};
        if (nanosleep(&pause, nullptr) != 0 && errno == EINTR)
            return 0;
    }
    std::copy_n(Audio.begin() + static_cast<std::ptrdiff_t>(Next), out.size(), out.begin());
    Next += out.size();
    Given += out.size();
    return out.size();
}
