// The decoder's front end. The tone search looks a few seconds ahead of the mixer, so that the mixer
// already sits on the tone when the first characters pass and the squelch opens in time for them.
#include "decoder/audio/MorseDecoder.h"

#include "decoder/audio/FrameReader.h"
#include "decoder/audio/InputGuard.h"
#include "decoder/audio/Mixer.h"
#include "decoder/audio/MorseSequenceDecoder.h"
#include "decoder/audio/ToneSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr double BasebandRate = 500.0; // about 13 samples to a dot at the fastest speed
constexpr double LookaheadSeconds = 2.5;
constexpr double BasebandCornerHz = 80.0;
constexpr double SnrBandwidthHz = 500.0;
constexpr std::size_t CompactionFactor = 8;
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
    std::optional<std::string> Configured; // the configuration last given by Configure
    Mixer Down;
    double Correction = 0.0;
    double SmoothWeight;
    std::complex<double> Smooth1{}, Smooth2{};
    double LastSpectralHz = 0.0;
    std::function<void(std::complex<double>)> ToSequence;

    Impl(double rate, const MorseDecoderOptions& options)
        : Rate(rate), Decimation(std::max(1, static_cast<int>(std::lround(rate / BasebandRate)))),
          Lookahead(static_cast<std::size_t>(LookaheadSeconds * rate)), Guard(rate),
          Search(rate, options.ToneHz),
          Sequence(rate / Decimation,
                   FrameOptions{options.Frames, options.Configuration, options.FrameReadings}),
          Configured(options.Configuration.empty() ? std::nullopt : std::optional(options.Configuration)),
          Down(rate, Decimation),
          SmoothWeight(1.0 - std::exp(-2.0 * std::numbers::pi * BasebandCornerHz * Decimation / rate)),
          ToSequence([this](std::complex<double> baseband) { EmitBaseband(baseband); }) {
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
        Down.Tune(spectral + Correction);
    }

    void EmitBaseband(std::complex<double> baseband) {
        const ToneEstimate& tone = Search.Estimate();
        BasebandContext context;
        // A sum over consecutive outputs weighs every input sample by D, as a plain sum over their
        // blocks scaled by D would: the tone counts D^2 times, the noise's variance D^3 times.
        const double d = Decimation;
        context.NoiseVariance = tone.NoiseVariance * d * d * d;
        context.SpectralAmplitude = 0.5 * tone.ToneAmplitude * d * d;
        context.SignalPresent = tone.SignalPresent;
        // Two one-pole low-passes narrow the band around the tone to about the keying's own sidebands: a
        // strong carrier 150 Hz away falls 17 dB, while the keying edges blur by a few milliseconds.
        Smooth1 += SmoothWeight * (baseband - Smooth1);
        Smooth2 += SmoothWeight * (Smooth1 - Smooth2);
        Sequence.Push(Smooth2, context);
        Retune();
    }

    void MixUpTo(std::size_t keep) {
        if (Delayed.size() - ReadPosition > keep) {
            const std::size_t count = Delayed.size() - ReadPosition - keep;
            Down.Process(std::span<const float>(Delayed).subspan(ReadPosition, count), ToSequence);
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
    const FrameReader& frames = s.Sequence.Frames();
    status.FramesRead = frames.Counts().Read;
    status.FramesMarked = frames.Counts().Marked;
    status.FramesLeft = frames.Counts().Left;
    if (frames.Grammar())
        status.FrameForm = frames.Grammar()->Configuration;
    return status;
}

bool MorseDecoder::Configure(const std::string& configuration) {
    if (Self->Configured && *Self->Configured == configuration)
        return false;
    Self->Sequence.Configure(configuration);
    Self->Configured = configuration;
    return true;
}

void MorseDecoder::FollowTone(double toneHz) {
    Self->Search.Follow(toneHz);
}
