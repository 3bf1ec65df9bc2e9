// The decoder's front end. The tone search looks a few seconds ahead of the mixer, so that the mixer
// already sits on the tone when the first characters pass and the squelch opens in time for them.
#include "decoder/audio/MorseDecoder.h"

#include "decoder/audio/MorseSequenceDecoder.h"
#include "decoder/audio/ToneSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double BasebandRate = 500.0; // about 13 samples to a dot at the fastest speed
constexpr double LookaheadSeconds = 2.5;
constexpr double SnrBandwidthHz = 500.0;

} // namespace

struct MorseDecoder::Impl {
    double Rate;
    int Decimation;
    std::size_t Lookahead;
    ToneSearch Search;
    MorseSequenceDecoder Sequence;
    std::vector<float> Delayed;
    std::size_t ReadPosition = 0;
    // The mixer: a complex oscillator at minus the tone frequency, renormalised once per output sample.
    double OscRe = 1.0, OscIm = 0.0;
    double StepRe = 1.0, StepIm = 0.0;
    double AccRe = 0.0, AccIm = 0.0;
    int Accumulated = 0;

    Impl(double rate, const MorseDecoderOptions& options)
        : Rate(rate), Decimation(std::max(1, static_cast<int>(std::lround(rate / BasebandRate)))),
          Lookahead(static_cast<std::size_t>(LookaheadSeconds * rate)), Search(rate, options.ToneHz),
          Sequence(rate / Decimation) {
        Retune();
    }

    void Retune() {
        const double w = 2.0 * std::numbers::pi * Search.Estimate().FrequencyHz / Rate;
        StepRe = std::cos(w);
        StepIm = -std::sin(w);
    }

    void EmitBaseband() {
        const ToneEstimate& tone = Search.Estimate();
        BasebandContext context;
        context.NoiseVariance = tone.NoiseVariance * Decimation;
        context.SpectralAmplitude = 0.5 * tone.ToneAmplitude * Decimation;
        context.SignalPresent = tone.SignalPresent;
        Sequence.Push({AccRe, AccIm}, context);
        AccRe = AccIm = 0.0;
        Accumulated = 0;
        const double magnitude = std::hypot(OscRe, OscIm);
        OscRe /= magnitude;
        OscIm /= magnitude;
        Retune();
    }

    void Mix(const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double x = samples[i];
            AccRe += x * OscRe;
            AccIm += x * OscIm;
            const double re = OscRe * StepRe - OscIm * StepIm;
            OscIm = OscRe * StepIm + OscIm * StepRe;
            OscRe = re;
            if (++Accumulated == Decimation)
                EmitBaseband();
        }
    }

    void MixUpTo(std::size_t keep) {
        if (Delayed.size() - ReadPosition > keep) {
            const std::size_t count = Delayed.size() - ReadPosition - keep;
            Mix(Delayed.data() + ReadPosition, count);
            ReadPosition += count;
        }
        if (ReadPosition > Lookahead) {
            Delayed.erase(Delayed.begin(), Delayed.begin() + static_cast<std::ptrdiff_t>(ReadPosition));
            ReadPosition = 0;
        }
    }
};

MorseDecoder::MorseDecoder(double sampleRate, const MorseDecoderOptions& options)
    : Self(std::make_unique<Impl>(sampleRate, options)) {}

MorseDecoder::~MorseDecoder() = default;

std::string MorseDecoder::Process(std::span<const float> samples) {
    Impl& s = *Self;
    s.Search.Push(samples);
    s.Delayed.insert(s.Delayed.end(), samples.begin(), samples.end());
    s.MixUpTo(s.Lookahead);
    return s.Sequence.TakeCharacters();
}

std::string MorseDecoder::Finish() {
    Impl& s = *Self;
    s.MixUpTo(0);
    s.Sequence.Finish();
    return s.Sequence.TakeCharacters();
}

MorseDecoderStatus MorseDecoder::Status() const {
    const Impl& s = *Self;
    const ToneEstimate& tone = s.Search.Estimate();
    MorseDecoderStatus status;
    status.SignalPresent = tone.SignalPresent;
    status.ToneHz = tone.FrequencyHz;
    status.Wpm = 1.2 / s.Sequence.DotSeconds();
    const double amplitude = 2.0 * s.Sequence.Amplitude() / s.Decimation;
    const double noiseIn500 = tone.NoiseVariance * 2.0 * SnrBandwidthHz / s.Rate;
    status.SnrDb = 10.0 * std::log10(std::max(0.5 * amplitude * amplitude, 1e-30) / std::max(noiseIn500, 1e-30));
    return status;
}
