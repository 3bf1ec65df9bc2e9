// What else a receiver hears near the sonde's tone: a steady carrier, another Morse signal and
// impulsive clicks, added to audio already made.
#pragma once

#include "decoder/audio/KeyedTone.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

struct InterferenceOptions {
    std::optional<double> CarrierOffsetHz; // a steady carrier this far from the tone...
    double CarrierLevelDb = 10.0;          // ...this much stronger than the tone's key-down level
    std::optional<double> SecondOffsetHz;  // another Morse signal (random groups of five) this far away...
    double SecondWpm = 28.0;
    double SecondLevelDb = 0.0;
    double ClicksPerSecond = 0.0; // single-sample clicks of random sign, up to near full scale
    // The summed amplitude of the carrier and the other signal over the tone's.
    double Gain() const;
};

class Interference {
public:
    // `tone` is the sonde's tone; its key-down amplitude sets the others' levels.
    Interference(const InterferenceOptions& options, const KeyedTone& tone,
                 const KeyedToneOptions& toneOptions);

    // Adds the next samples of interference to the audio.
    void Add(std::span<float> audio);

private:
    double NextSecondSample();

    InterferenceOptions Options;
    double Rate;
    double CarrierAmplitude;
    double CarrierPhase = 0.0;
    double CarrierStep = 0.0;
    double SecondScale{1.0};
    std::optional<KeyedTone> Second;
    std::vector<float> SecondAudio;
    std::size_t SecondPosition = 0;
    std::mt19937_64 Random;
};
