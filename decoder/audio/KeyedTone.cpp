// The keyed-tone generator behind the audio simulation and the decoder's tests.
#include "decoder/audio/KeyedTone.h"

#include "decoder/MorseCode.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double EdgeSeconds = 0.005;
constexpr double TargetNoiseRms = 0.12; // leaves room for the tone and noise peaks in 16-bit audio
constexpr double CleanAmplitude = 0.5;
constexpr double SnrBandwidthHz = 500.0;
constexpr double FadingSpread = 0.4; // scattered paths against the steady one: dips to about -11 dB

} // namespace

KeyedTone::KeyedTone(const KeyedToneOptions& options)
    : Options(options), Dot(::DotSeconds(options.Wpm) * options.SampleRate),
      EdgeStep(1.0 / (EdgeSeconds * options.SampleRate)), Random(options.Seed) {
    if (options.SnrDb) {
        // Carrier power a^2/2 over the part in 500 Hz of noise whose variance s^2 spreads over rate/2 Hz:
        // ratio = (a^2/2) / (s^2 * 500 / (rate/2)).
        const double ratio = std::pow(10.0, *options.SnrDb / 10.0);
        const double sigmaPerAmplitude = std::sqrt(options.SampleRate / (4.0 * SnrBandwidthHz * ratio));
        Amplitude = std::min(CleanAmplitude, TargetNoiseRms / sigmaPerAmplitude);
        NoiseSigma = Amplitude * sigmaPerAmplitude;
    } else {
        Amplitude = CleanAmplitude;
        NoiseSigma = 0.0;
    }
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        FadeRate[static_cast<std::size_t>(i)] =
            2.0 * std::numbers::pi * (0.03 + 0.05 * uniform(Random)) / options.SampleRate;
        FadePhase[static_cast<std::size_t>(i)] = 2.0 * std::numbers::pi * uniform(Random);
    }
}

double KeyedTone::Sample(bool down) {
    if (down != Down) {
        Down = down;
        EdgePosition = 0.0;
    }
    if (EdgePosition < 1.0) {
        EdgePosition = std::min(1.0, EdgePosition + EdgeStep);
        const double rise = 0.5 - 0.5 * std::cos(std::numbers::pi * EdgePosition);
        Envelope = Down ? std::max(Envelope, rise) : std::min(Envelope, 1.0 - rise);
    }
    const double seconds = static_cast<double>(Count) / Options.SampleRate;
    const double hz = Options.ToneHz + Options.DriftHzPerMinute * seconds / 60.0;
    Phase = std::fmod(Phase + 2.0 * std::numbers::pi * hz / Options.SampleRate, 2.0 * std::numbers::pi);
    double gain = 1.0;
    if (Options.Fading) {
        std::complex<double> scattered;
        for (int i = 0; i < 3; ++i)
            scattered += std::polar(1.0, FadeRate[static_cast<std::size_t>(i)] * static_cast<double>(Count) +
                                             FadePhase[static_cast<std::size_t>(i)]);
        gain = std::abs(1.0 + FadingSpread * scattered / std::sqrt(3.0)) /
               std::sqrt(1.0 + FadingSpread * FadingSpread);
    }
    ++Count;
    const double noise = NoiseSigma > 0.0 ? NoiseSigma * Gauss(Random) : 0.0;
    return Amplitude * gain * Envelope * std::sin(Phase) + noise;
}

void KeyedTone::Hold(bool down, double units, std::vector<float>& out) {
    const double exact = units * Dot + Carry;
    const auto samples = static_cast<std::int64_t>(std::floor(exact));
    Carry = exact - static_cast<double>(samples);
    for (std::int64_t i = 0; i < samples; ++i)
        out.push_back(static_cast<float>(Sample(down)));
}

void KeyedTone::Key(std::string_view text, std::vector<float>& out) {
    for (char c : text) {
        if (c == ' ')
            Hold(false, MorseUnitsOf(' '), out);
        else if (!MorseCodeOf(c).empty())
            KeyPattern(MorseCodeOf(c), out);
    }
}

void KeyedTone::KeyPattern(std::string_view pattern, std::vector<float>& out) {
    for (char element : pattern) {
        Hold(true, element == '-' ? 3.0 : 1.0, out);
        Hold(false, 1.0, out);
    }
    Hold(false, 2.0, out);
}

void KeyedTone::Pause(double seconds, std::vector<float>& out) {
    Hold(false, seconds * Options.SampleRate / Dot, out);
}

double KeyedTone::SecondsOf(std::string_view text) const {
    int units = 0;
    for (char c : text)
        units += MorseUnitsOf(c);
    return units * ::DotSeconds(Options.Wpm);
}

double KeyedTone::Seconds() const {
    return static_cast<double>(Count) / Options.SampleRate;
}
