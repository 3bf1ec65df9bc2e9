// The decoder's front end. The tone search looks a few seconds ahead of the mixer, so that the mixer
// already sits on the tone when the first characters pass and the squelch opens in time for them.
#include "decoder/audio/MorseDecoder.h"

#include "decoder/audio/InputGuard.h"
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
constexpr std::size_t CompactionFactor = 8;
constexpr double TableToleranceHz = 0.01; // the block tables follow the tone in steps this small
constexpr double CorrectionGain = 0.0005; // per baseband sample: settles in a few seconds, and stays stable
constexpr double MaxCorrectionHz = 5.0;
constexpr double RetuneJumpHz = 3.0;

} // namespace

struct MorseDecoder::Impl {
    double Rate;
    int Decimation;
    std::size_t Lookahead;
    InputGuard Guard;
    ToneSearch Search;
    MorseSequenceDecoder Sequence;
    std::vector<float> Delayed;
    std::size_t ReadPosition = 0;
    // The mixer: a complex oscillator at minus the tone frequency, renormalised once per output sample,
    // and a triangular decimation filter (two blocks long) that keeps strong signals elsewhere in the
    // band from folding onto the tone: each input sample goes into this output and the next.
    double OscRe = 1.0, OscIm = 0.0;
    double StepRe = 1.0, StepIm = 0.0;
    double ThisRe = 0.0, ThisIm = 0.0;
    double NextRe = 0.0, NextIm = 0.0;
    int Accumulated = 0;
    double Correction = 0.0;
    double LastSpectralHz = 0.0;
    // A whole block at once: the oscillator's turns over the block times the filter's two slopes,
    // rebuilt when the frequency moves; the oscillator itself then jumps a block at a time.
    double TableHz = -1.0;
    std::vector<double> RisingRe, RisingIm, FallingRe, FallingIm;
    double BlockRe = 1.0, BlockIm = 0.0;

    Impl(double rate, const MorseDecoderOptions& options)
        : Rate(rate), Decimation(std::max(1, static_cast<int>(std::lround(rate / BasebandRate)))),
          Lookahead(static_cast<std::size_t>(LookaheadSeconds * rate)), Guard(rate),
          Search(rate, options.ToneHz), Sequence(rate / Decimation) {
        Retune();
    }

    // The spectrum finds the tone to a fraction of a hertz but follows a drift late; the baseband's own
    // phase turn corrects the rest, so that the tone's phase stays put for the sequence decoder.
    void Retune() {
        const double spectral = Search.Estimate().FrequencyHz;
        if (std::abs(spectral - LastSpectralHz) > RetuneJumpHz)
            Correction = 0.0; // another tone: the correction belonged to the old one
        LastSpectralHz = spectral;
        Correction = std::clamp(Correction + CorrectionGain * Sequence.FrequencyErrorHz(), -MaxCorrectionHz,
                                MaxCorrectionHz);
        const double hz = spectral + Correction;
        if (std::abs(hz - TableHz) < TableToleranceHz)
            return;
        TableHz = hz;
        const double w = 2.0 * std::numbers::pi * hz / Rate;
        StepRe = std::cos(w);
        StepIm = -std::sin(w);
        const auto d = static_cast<std::size_t>(Decimation);
        RisingRe.resize(d);
        RisingIm.resize(d);
        FallingRe.resize(d);
        FallingIm.resize(d);
        for (std::size_t k = 0; k < d; ++k) {
            const double turnRe = std::cos(w * static_cast<double>(k));
            const double turnIm = -std::sin(w * static_cast<double>(k));
            RisingRe[k] = turnRe * static_cast<double>(k + 1);
            RisingIm[k] = turnIm * static_cast<double>(k + 1);
            FallingRe[k] = turnRe * static_cast<double>(d - k - 1);
            FallingIm[k] = turnIm * static_cast<double>(d - k - 1);
        }
        BlockRe = std::cos(w * Decimation);
        BlockIm = -std::sin(w * Decimation);
    }

    // A whole block from its first sample: sums against the tables, turned by the oscillator.
    void MixBlock(const float* samples) {
        double risingRe = 0.0, risingIm = 0.0, fallingRe = 0.0, fallingIm = 0.0;
        for (std::size_t k = 0; k < RisingRe.size(); ++k) {
            const double x = samples[k];
            risingRe += x * RisingRe[k];
            risingIm += x * RisingIm[k];
            fallingRe += x * FallingRe[k];
            fallingIm += x * FallingIm[k];
        }
        ThisRe += OscRe * risingRe - OscIm * risingIm;
        ThisIm += OscRe * risingIm + OscIm * risingRe;
        NextRe += OscRe * fallingRe - OscIm * fallingIm;
        NextIm += OscRe * fallingIm + OscIm * fallingRe;
        const double turned = OscRe * BlockRe - OscIm * BlockIm;
        OscIm = OscRe * BlockIm + OscIm * BlockRe;
        OscRe = turned;
        EmitBaseband();
    }

    void EmitBaseband() {
        const ToneEstimate& tone = Search.Estimate();
        BasebandContext context;
        // A sum over consecutive outputs weighs every input sample by D, as a plain sum over their
        // blocks scaled by D would: the tone counts D^2 times, the noise's variance D^3 times.
        const double d = Decimation;
        context.NoiseVariance = tone.NoiseVariance * d * d * d;
        context.SpectralAmplitude = 0.5 * tone.ToneAmplitude * d * d;
        context.SignalPresent = tone.SignalPresent;
        Sequence.Push({ThisRe, ThisIm}, context);
        ThisRe = NextRe;
        ThisIm = NextIm;
        NextRe = NextIm = 0.0;
        Accumulated = 0;
        // The oscillator's magnitude strays from 1 by rounding only: one Newton step pulls it back.
        const double correction = 1.5 - 0.5 * (OscRe * OscRe + OscIm * OscIm);
        OscRe *= correction;
        OscIm *= correction;
        Retune();
    }

    void Mix(const float* samples, std::size_t count) {
        const auto block = static_cast<std::size_t>(Decimation);
        for (std::size_t i = 0; i < count;) {
            if (Accumulated == 0 && count - i >= block) {
                MixBlock(samples + i);
                i += block;
                continue;
            }
            MixSample(samples[i++]);
        }
    }

    void MixSample(float sample) {
        const double re = sample * OscRe;
        const double im = sample * OscIm;
        const double rising = Accumulated + 1;
        const double falling = Decimation - Accumulated - 1;
        ThisRe += rising * re;
        ThisIm += rising * im;
        NextRe += falling * re;
        NextIm += falling * im;
        const double turned = OscRe * StepRe - OscIm * StepIm;
        OscIm = OscRe * StepIm + OscIm * StepRe;
        OscRe = turned;
        if (++Accumulated == Decimation)
            EmitBaseband();
    }

    void MixUpTo(std::size_t keep) {
        if (Delayed.size() - ReadPosition > keep) {
            const std::size_t count = Delayed.size() - ReadPosition - keep;
            Mix(Delayed.data() + ReadPosition, count);
            ReadPosition += count;
        }
        if (ReadPosition > CompactionFactor * Lookahead) { // seldom, so that little is moved per sample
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
    const std::size_t from = s.Delayed.size();
    s.Delayed.insert(s.Delayed.end(), samples.begin(), samples.end());
    const std::span<float> added = std::span(s.Delayed).subspan(from);
    s.Guard.Process(added);
    s.Search.Push(added);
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
    status.ReplacedSamples = s.Guard.Replaced();
    status.ToneHz = tone.FrequencyHz + s.Correction;
    status.Wpm = 1.2 / s.Sequence.DotSeconds();
    // Until the sequence decoder has measured the tone, the spectrum's rough view of it has to do.
    const double measured = 2.0 * s.Sequence.Amplitude() / (static_cast<double>(s.Decimation) * s.Decimation);
    const double amplitude = measured > 0.0 ? measured : tone.ToneAmplitude;
    const double noiseIn500 = tone.NoiseVariance * 2.0 * SnrBandwidthHz / s.Rate;
    status.SnrDb =
        10.0 * std::log10(std::max(0.5 * amplitude * amplitude, 1e-30) / std::max(noiseIn500, 1e-30));
    return status;
}
