// The interference.
#include "decoder/audio/Interference.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr std::uint64_t SeedSalt = 0x6f74686572; // apart from the tone's own random streams
constexpr double ClickLow = 0.3;
constexpr double ClickHigh = 0.95;
constexpr int GroupLength = 5;
constexpr std::string_view GroupCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Decibels to an amplitude ratio, hence 20 and not 10: 20 dB gives 10, 0 dB gives 1.
double Gain(double db) {
    return std::pow(10.0, db / 20.0);
}

} // namespace

// Amplitudes are summed, not powers, because the peaks of both signals can coincide: with both
// offsets set and the default levels, 3.16 + 1 = 4.16. Clicks are not counted. The :: reaches the
// free function, which this member hides.
double InterferenceOptions::Gain() const {
    return (CarrierOffsetHz ? ::Gain(CarrierLevelDb) : 0.0) + (SecondOffsetHz ? ::Gain(SecondLevelDb) : 0.0);
}

Interference::Interference(const InterferenceOptions& options, const KeyedTone& tone,
                           const KeyedToneOptions& toneOptions)
    : Options(options), Rate(toneOptions.SampleRate),
      CarrierAmplitude(options.CarrierOffsetHz ? tone.Amplitude() * Gain(options.CarrierLevelDb) : 0.0),
      Random(toneOptions.Seed ^ SeedSalt) {
    if (options.CarrierOffsetHz)
        CarrierStep = 2.0 * std::numbers::pi * (toneOptions.ToneHz + *options.CarrierOffsetHz) / Rate;
    if (options.SecondOffsetHz) {
        // SnrDb stays unset, so this generator adds no noise of its own.
        KeyedToneOptions second;
        second.ToneHz = toneOptions.ToneHz + *options.SecondOffsetHz;
        second.SampleRate = toneOptions.SampleRate;
        second.Wpm = options.SecondWpm;
        second.Seed = toneOptions.Seed ^ SeedSalt;
        Second.emplace(second);
        // Dividing by the generator's own amplitude leaves a level relative to the main tone: at 0
        // dB both have the same key-down amplitude.
        SecondScale = tone.Amplitude() * Gain(options.SecondLevelDb) / Second->Amplitude();
    }
}

double Interference::NextSecondSample() {
    if (SecondPosition == SecondAudio.size()) {
        SecondAudio.clear();
        SecondPosition = 0;
        std::uniform_int_distribution<std::size_t> pick(0, GroupCharacters.size() - 1);
        std::string group;
        for (int i = 0; i < GroupLength; ++i)
            group += GroupCharacters[pick(Random)];
        // Key appends, so the buffer must be emptied first; the blank adds the word gap between
        // groups.
        Second->Key(group + " ", SecondAudio);
    }
    return SecondAudio[SecondPosition++];
}

void Interference::Add(std::span<float> audio) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double clickChance = Options.ClicksPerSecond / Rate;
    for (float& sample : audio) {
        double extra = 0.0;
        if (CarrierAmplitude > 0.0) {
            extra += CarrierAmplitude * std::sin(CarrierPhase);
            // The phase carries over between calls, so the carrier runs on without a jump from
            // block to block.
            CarrierPhase = std::fmod(CarrierPhase + CarrierStep, 2.0 * std::numbers::pi);
        }
        if (Second)
            extra += SecondScale * NextSecondSample();
        // With clicks off, the short circuit draws nothing from the random stream that also picks
        // the groups.
        if (clickChance > 0.0 && uniform(Random) < clickChance) {
            const double size = ClickLow + (ClickHigh - ClickLow) * uniform(Random);
            extra += uniform(Random) < 0.5 ? -size : size;
        }
        sample = static_cast<float>(sample + extra);
    }
}
