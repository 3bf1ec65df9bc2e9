// The keyed-tone generator behind the audio simulation and the decoder's tests.
#include "decoder/audio/KeyedTone.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double EdgeSeconds = 0.005;
constexpr double TargetNoiseRms = 0.12; // leaves room for the tone and noise peaks in 16-bit audio
constexpr double CleanAmplitude = 0.5;
constexpr double SnrBandwidthHz = 500.0;
constexpr double FullScaleShare = 0.9;  // the loudest expected peak, tone plus others plus noise
constexpr double NoisePeakSigmas = 4.0; // ...counting the noise this many standard deviations high
constexpr std::uint64_t TimingSeedSalt = 0x6b657965; // the keyer's random stream apart from the noise's

} // namespace

KeyedTone::KeyedTone(const KeyedToneOptions& options)
    : Options(options), Dot(::DotSeconds(options.Wpm) * options.SampleRate),
      EdgeStep(1.0 / (EdgeSeconds * options.SampleRate)), Random(options.Seed),
      Fades(options.Fading, options.SampleRate, Random), Timing(options.Seed ^ TimingSeedSalt) {
    if (options.SnrDb) {
        // Carrier power a^2/2 over the part in 500 Hz of noise whose variance s^2 spreads over rate/2 Hz:
        // ratio = (a^2/2) / (s^2 * 500 / (rate/2)).
        const double ratio = std::pow(10.0, *options.SnrDb / 10.0);
        const double sigmaPerAmplitude = std::sqrt(options.SampleRate / (4.0 * SnrBandwidthHz * ratio));
        ToneAmplitude = std::min(CleanAmplitude, TargetNoiseRms / sigmaPerAmplitude);
        NoiseSigma = ToneAmplitude * sigmaPerAmplitude;
    } else {
        ToneAmplitude = CleanAmplitude;
        NoiseSigma = 0.0;
    }
    // Fading peaks and other signals need more room than the tone alone.
    const double extra = options.Fading.PeakGain() - 1.0 + options.OtherSignalsGain;
    if (extra > 0.0) {
        const double peak = ToneAmplitude * (options.Fading.PeakGain() + options.OtherSignalsGain) +
                            NoisePeakSigmas * NoiseSigma;
        const double scale = std::min(1.0, FullScaleShare / peak);
        ToneAmplitude *= scale;
        NoiseSigma *= scale;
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
    const double step = seconds >= Options.ToneStepSeconds ? Options.ToneStepHz : 0.0;
    const double hz = Options.ToneHz + step + Options.DriftHzPerMinute * seconds / 60.0;
    Phase = std::fmod(Phase + 2.0 * std::numbers::pi * hz / Options.SampleRate, 2.0 * std::numbers::pi);
    double tone = std::sin(Phase);
    if (Options.Fading.Active()) {
        // A complex gain g turns sin(phase) into |g| sin(phase + arg g) = Im(g e^(i phase)).
        tone = (Fades.Next() * std::polar(1.0, Phase)).imag();
    }
    ++Count;
    const double noise = NoiseSigma > 0.0 ? NoiseSigma * Gauss(Random) : 0.0;
    return ToneAmplitude * Envelope * tone + noise;
}

double KeyedTone::Stretch() {
    if (Options.Jitter <= 0.0)
        return 1.0;
    std::uniform_real_distribution<double> share(-Options.Jitter, Options.Jitter);
    return 1.0 + share(Timing);
}

void KeyedTone::Hold(bool down, double units, std::vector<float>& out) {
    Emit(down, units * Dot * Stretch(), out);
}

void KeyedTone::Emit(bool down, double samples, std::vector<float>& out) {
    const double exact = samples + Carry;
    const auto whole = static_cast<std::int64_t>(std::floor(exact));
    Carry = exact - static_cast<double>(whole);
    for (std::int64_t i = 0; i < whole; ++i)
        out.push_back(static_cast<float>(Sample(down)));
}

void KeyedTone::Key(std::string_view text, std::vector<float>& out) {
    if (Options.DashRatioHigh > Options.DashRatioLow) {
        std::uniform_real_distribution<double> ratio(Options.DashRatioLow, Options.DashRatioHigh);
        DashUnits = ratio(Timing);
    } else {
        DashUnits = Options.DashRatioLow;
    }
    for (char c : text) {
        if (c == ' ')
            Hold(false, MorseUnitsOf(' '), out);
        else if (!MorseCodeOf(c).empty())
            KeyPattern(MorseCodeOf(c), out);
    }
}

void KeyedTone::KeyPattern(std::string_view pattern, std::vector<float>& out) {
    for (char element : pattern) {
        Hold(true, element == '-' ? DashUnits : 1.0, out);
        Hold(false, 1.0, out);
    }
    Hold(false, 2.0, out);
}

void KeyedTone::Pause(double seconds, std::vector<float>& out) {
    Emit(false, seconds * Options.SampleRate, out); // a length of time, not keying: never stretched
}

double KeyedTone::SecondsOf(std::string_view text) const {
    return KeyingSeconds(text, Options.Wpm);
}

double KeyedTone::Seconds() const {
    return static_cast<double>(Count) / Options.SampleRate;
}
