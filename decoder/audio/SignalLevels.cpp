// The key-down amplitude: long average, local run levels, envelope.
#include "decoder/audio/SignalLevels.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr double LevelSeconds = 0.5;    // the key-down level near an element is taken from this far around
constexpr double EnvelopeSeconds = 0.3; // the envelope sinks by 1/e in this time
constexpr double MinWindowSnr = 4.0;
constexpr double AmplitudeWeight = 0.1; // of each decided element in the long average
constexpr double RunWeight = 0.2;       // of each first-pass key-down run in its amplitude estimate

} // namespace

SignalLevels::SignalLevels(double rate)
    : LevelTicks(static_cast<std::int64_t>(LevelSeconds * rate)),
      EnvelopeDecay(std::exp(-1.0 / (EnvelopeSeconds * rate))) {}

void SignalLevels::FollowEnvelope(double energy, double noise, int window) {
    const double estimate = (energy - window * noise) / (static_cast<double>(window) * window);
    // ...but not below the level at which a window of key-down stands out of the noise.
    const double floor = MinWindowSnr * noise / window;
    Envelope2_ = std::max({estimate, Envelope2_ * EnvelopeDecay, floor});
}

int SignalLevels::AddRun(std::int64_t centre, double level, double length, int window, double noise) {
    Levels.push_back({centre, level, length});
    JudgeFading(level, static_cast<double>(window), noise);
    RunAmplitude2 = RunCount == 0 ? level : RunAmplitude2 + RunWeight * (level - RunAmplitude2);
    return ++RunCount;
}

void SignalLevels::JudgeFading(double estimate, double length, double noise) {
    const double a2 = std::max(Amplitude2_, estimate);
    Fades.Add(estimate, 2.0 * a2 * noise / length + noise * noise / (length * length));
}

void SignalLevels::LearnCharacter(const BasebandRing& ring, std::int64_t start, std::int64_t end,
                                  char character, const ElementTiming& timing) {
    const std::string_view code = MorseCodeOf(character);
    const double unit = static_cast<double>(end - start) / timing.UnitsOf(character);
    double units = 0.0;
    for (char element : code) {
        const int length = element == '-' ? timing.DashTicks : timing.DotTicks;
        const std::int64_t from = start + std::lround(units * unit);
        const double energy = std::norm(ring.Integral(from, from + length));
        const double estimate =
            std::max(0.0, (energy - length * ring.Noise(from)) / (static_cast<double>(length) * length));
        Amplitude2_ += AmplitudeWeight * (estimate - Amplitude2_);
        units += element == '-' ? timing.DashRatio + 1.0 : 2.0;
    }
    LastDecidedElement = ring.Count();
}

void SignalLevels::DropBefore(std::int64_t tick) {
    while (!Levels.empty() && Levels.front().Centre < tick - LevelTicks)
        Levels.pop_front();
}

void SignalLevels::Forget() {
    Fades.Forget();
    RunCount = 0;
}
