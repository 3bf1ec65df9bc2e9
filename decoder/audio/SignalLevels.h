// The key-down amplitude that the sequence decoder judges elements against: a long average (from the
// tone search's spectrum, then the first pass's key-down runs, then decided characters), the runs'
// local levels for a fading signal, and the first pass's fast envelope.
//
// Units: levels are squared amplitudes of one baseband sample; ticks and lengths baseband samples;
// noise the variance of one baseband sample.
#pragma once

#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/DecoderStages.h"
#include "decoder/audio/ElementTiming.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>

class SignalLevels {
public:
    explicit SignalLevels(double rate);

    // The long average.
    double Amplitude2() const { return Amplitude2_; }
    // Noise of the sample at `tick`, never lower than a small share of the signal.
    double NoiseAt(const BasebandRing& ring, std::int64_t tick) const;
    // The key-down level near t: the runs within LevelSeconds, nearer ones weighing more, and the long
    // average as a prior that holds where no run was seen (a deep fade: nothing there reads as keyed).
    double LevelNear(std::int64_t t, double dot) const;
    // A fading level is known only roughly: an element's own amplitude counts within this factor either
    // side of its level.
    double AmplitudeRange() const;
    double FadingShare() const { return Fades.Share(); }

    // The first pass's own view of the key-down level: it rises at once with the signal and sinks
    // within a fraction of a second, so that the first pass still finds the keying in a fade, where the
    // long average would call everything key-up. `energy` is that of a window of `window` samples.
    void FollowEnvelope(double energy, double noise, int window);
    double Envelope2() const { return Envelope2_; }

    // A first-pass key-down run's level, measured over windows of `window` samples; gives the number of
    // runs measured since the signal appeared.
    int AddRun(std::int64_t centre, double level, double length, int window, double noise);
    int RunsMeasured() const { return RunCount; }
    // The key-down energy of a decided character, element by element along its code.
    void LearnCharacter(const BasebandRing& ring, std::int64_t start, std::int64_t end, char character,
                        const ElementTiming& timing);
    // Samples since a decided character last measured the level.
    std::int64_t SinceDecided(std::int64_t now) const { return now - LastDecidedElement; }

    void UseSpectralAmplitude(double amplitude) { Amplitude2_ = amplitude * amplitude; }
    // Until decided characters measure it, the first pass's key-down runs have to do.
    void UseRunAmplitude() { Amplitude2_ = RunAmplitude2; }
    // Runs no element from `tick` on can use any more.
    void DropBefore(std::int64_t tick);
    // A new signal: its runs and fading are measured afresh.
    void Forget();

private:
    struct Level {
        std::int64_t Centre;
        double Amplitude2;
        double Weight;
    };

    // Noise alone spreads a level estimate a^2 from windows of L samples with noise variance s^2 by
    // 2 a^2 s^2 / L + s^4 / L^2.
    void JudgeFading(double estimate, double length, double noise);

    static constexpr double LevelPrior = 0.5;  // the long average counts as this many dots of key-down
    static constexpr double FadingRange = 3.0; // an element's amplitude may lie this factor either side
    static constexpr double NoiseFloorShare =
        1e-3; // noise never counts as lower than this share of the signal

    double Amplitude2_ = 0.0;
    std::deque<Level> Levels;
    std::int64_t LevelTicks;
    FadingMeter Fades;
    double Envelope2_ = 0.0;
    double EnvelopeDecay; // per sample
    double RunAmplitude2 = 0.0;
    int RunCount = 0;
    std::int64_t LastDecidedElement = -(1LL << 40);
};

// Inline: the search asks for them at every sample.
inline double SignalLevels::NoiseAt(const BasebandRing& ring, std::int64_t tick) const {
    return std::max({ring.Noise(tick), NoiseFloorShare * Amplitude2_, 1e-30});
}

inline double SignalLevels::LevelNear(std::int64_t t, double dot) const {
    const double prior = LevelPrior * dot;
    double sum = prior * Amplitude2_;
    double weight = prior;
    if (Fades.Share() <= 0.0)
        return Amplitude2_;
    for (const Level& level : Levels) {
        const auto distance = static_cast<double>(std::abs(level.Centre - t));
        if (distance >= static_cast<double>(LevelTicks))
            continue;
        const double w = Fades.Share() * level.Weight * (1.0 - distance / static_cast<double>(LevelTicks));
        sum += w * level.Amplitude2;
        weight += w;
    }
    return sum / weight;
}

inline double SignalLevels::AmplitudeRange() const {
    return 1.0 + FadingRange * Fades.Share();
}
