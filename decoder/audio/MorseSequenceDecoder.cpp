// The sequence decoder's stages in their order for each baseband sample: the ring takes the sample and
// what the tone search says of it, the phase turn measures the residual frequency, the first pass
// decides the key a dash behind the newest sample (speed, dash ratio, levels), and the lattice search
// follows once the signal's speed is known, deciding characters a fixed time late.
#include "decoder/audio/MorseSequenceDecoder.h"

#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/ElementMetrics.h"
#include "decoder/audio/ElementTiming.h"
#include "decoder/audio/FirstPass.h"
#include "decoder/audio/LatticeSearch.h"
#include "decoder/audio/PhaseTurn.h"
#include "decoder/audio/SignalLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr double InitialWpm = 20.0;
constexpr double DecisionDelayUnits = 30.0;
constexpr std::int64_t DecisionInterval = 8;     // samples between looks at the best sequence
constexpr double SpectralFallbackSeconds = 10.0; // after this long without decided characters, the
                                                 // first pass's runs measure the amplitude
constexpr double AcquisitionSeconds = 10.0;      // the longest wait for a new signal's speed
constexpr double BacklogSeconds = 3.0;           // the search's lag while the squelch is closed
constexpr double ForgetSeconds = 20.0;           // a signal gone this long is forgotten

} // namespace

struct MorseSequenceDecoder::Impl {
    double Rate;
    BasebandRing Ring;
    ElementTiming Timing;
    SignalLevels Levels;
    ElementMetrics Metrics;
    FirstPass First;
    LatticeSearch Lattice;
    PhaseTurn Turn;
    std::int64_t NextL = 0; // the next sample for the first pass
    bool WasPresent = false;
    bool Searched = false; // the search has chosen the speed that explains the present signal best
    std::int64_t LastPresent = -(1LL << 40);

    Impl(double rate, FrameReader frames)
        : Rate(rate), Timing(rate, InitialWpm), Levels(rate), Metrics(rate, Ring, Levels),
          First(Ring, Metrics, Levels, Timing), Lattice(Ring, Metrics, Levels, Timing, std::move(frames)),
          Turn(rate, Metrics.PhaseTicks()) {}

    std::int64_t Backlog() const { return static_cast<std::int64_t>(BacklogSeconds * Rate); }

    void TakeContext(const BasebandContext& context) {
        const std::int64_t count = Ring.Count();
        const bool stale = static_cast<double>(Levels.SinceDecided(count)) > SpectralFallbackSeconds * Rate;
        if (context.SignalPresent)
            LastPresent = count;
        // A signal back after a short break (a deep fade) is the same signal: its speed still holds.
        const bool gone = static_cast<double>(count - LastPresent) > ForgetSeconds * Rate;
        if (gone) {
            Turn.Forget();
            Lattice.Forget();
            Levels.Forget();
            First.Forget();
            Searched = false;
        }
        if (gone || (context.SignalPresent && Levels.RunsMeasured() < FirstPass::CalibrationRuns))
            Levels.UseSpectralAmplitude(context.SpectralAmplitude);
        else if (context.SignalPresent && stale)
            Levels.UseRunAmplitude();
        if (context.SignalPresent && !WasPresent) {
            // The squelch opens a little after the signal begins: the search has held back this much,
            // and its first characters count too.
            for (std::int64_t t =
                     std::max({count - Backlog(), Lattice.LastEnd() + 1, Lattice.Next(), std::int64_t{0}});
                 t < count; ++t)
                Ring.MarkPresent(t);
        }
        WasPresent = context.SignalPresent;
        Ring.Describe(context.NoiseVariance, context.SignalPresent);
    }

    void Decide(std::int64_t delay) {
        for (const DecidedCharacter& decided : Lattice.Decide(delay)) {
            Levels.LearnCharacter(Ring, decided.Start, decided.End, decided.Character, Timing);
            if (decided.SpacingDot)
                First.LearnSpeed(*decided.SpacingDot);
        }
    }

    void Push(std::complex<double> sample, const BasebandContext& context) {
        TakeContext(context);
        Ring.Push(sample);
        const std::int64_t count = Ring.Count();
        Turn.Measure(Ring);
        while (NextL + Timing.DashTicks <= count)
            First.Step(NextL++);
        // When a signal appears, the search waits until the first pass has measured its speed and
        // amplitude, then catches up: the first characters are read like all others.
        const std::int64_t next = Lattice.Next();
        const bool waiting = Ring.Present(next) && !First.Acquired() &&
                             static_cast<double>(NextL - next) < AcquisitionSeconds * Rate;
        if (waiting)
            return;
        if (Ring.Present(next) && !Searched) {
            if (const auto dot = Lattice.SearchSpeed())
                First.TakeSearchedDot(*dot);
            Searched = true;
        }
        Levels.DropBefore(Lattice.Next());
        const std::int64_t holdBack = Ring.Present(NextL - 1) ? 0 : Backlog();
        // An element's metric needs its whole length received (the dash may have grown since NextL passed).
        while (Lattice.Next() < NextL - holdBack &&
               Lattice.Next() + Timing.DashTicks / 2 + Metrics.PhaseTicks() <= count)
            Lattice.Advance();
        if (count % DecisionInterval == 0)
            Decide(Timing.Ticks(DecisionDelayUnits));
    }

    void Finish() {
        BasebandContext quiet;
        quiet.NoiseVariance = Ring.Noise(Ring.Count() - 1);
        quiet.SpectralAmplitude = std::sqrt(Levels.Amplitude2());
        quiet.SignalPresent = WasPresent;
        // Silence after the end lets the search reach every character that the audio holds.
        First.Acquire();
        const std::int64_t tail =
            2LL * Timing.DashTicks + Timing.GapTicks + 2LL * Timing.DotTicks + Metrics.PhaseTicks();
        for (std::int64_t i = 0; i < tail; ++i)
            Push({0.0, 0.0}, quiet);
        Decide(0);
        Lattice.FinishFrames();
    }
};

namespace {

FrameReader ReaderOf(const FrameOptions& options) {
    FrameReader reader(options.Whole);
    if (!options.Configuration.empty())
        reader.Configure(options.Configuration);
    if (options.Readings)
        reader.Observe(options.Readings);
    return reader;
}

} // namespace

MorseSequenceDecoder::MorseSequenceDecoder(double sampleRate, const FrameOptions& frames)
    : Self(std::make_unique<Impl>(sampleRate, ReaderOf(frames))) {}

MorseSequenceDecoder::~MorseSequenceDecoder() = default;

void MorseSequenceDecoder::Push(std::complex<double> sample, const BasebandContext& context) {
    Self->Push(sample, context);
}

void MorseSequenceDecoder::Finish() {
    Self->Finish();
}

void MorseSequenceDecoder::Configure(const std::string& configuration) {
    Self->Lattice.Frames().Configure(configuration);
}

std::string MorseSequenceDecoder::TakeCharacters() {
    return Self->Lattice.TakeText();
}

double MorseSequenceDecoder::DotSeconds() const {
    return Self->Timing.Dot / Self->Rate;
}

double MorseSequenceDecoder::Amplitude() const {
    return std::sqrt(Self->Levels.Amplitude2());
}

double MorseSequenceDecoder::FrequencyErrorHz() const {
    return Self->Turn.ErrorHz();
}

const FrameReader& MorseSequenceDecoder::Frames() const {
    return Self->Lattice.Frames();
}
