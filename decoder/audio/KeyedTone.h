// Audio of a Morse-keyed tone as a receiver would hear it: raised-cosine keying edges, white Gaussian
// noise at a chosen signal-to-noise ratio, fading, a drifting tone, and a keyer as uneven as a hand or a
// cold microcontroller clock.
#pragma once

#include "decoder/audio/Fading.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

struct KeyedToneOptions {
    double ToneHz = 700.0;
    int SampleRate = 8000;
    std::optional<double>
        SnrDb; // key-down carrier (mean, when fading) over the noise in 500 Hz; none: no noise
    FadingOptions Fading;
    double DriftHzPerMinute = 0.0;
    double ToneStepHz = 0.0;      // the tone jumps by this much (the sonde's oscillator)...
    double ToneStepSeconds = 0.0; // ...once, this far into the audio
    double Wpm = 20.0;
    double Jitter = 0.0;        // every element and gap stretched by a random share up to this, either way
    double DashRatioLow = 3.0;  // each Key() call keys its dashes this many dots long, drawn evenly...
    double DashRatioHigh = 3.0; // ...from this range
    // Other signals that will be added to the audio, as their summed amplitude over the tone's: the
    // scale leaves room for them.
    double OtherSignalsGain = 0.0;
    std::uint64_t Seed = 1;
};

class KeyedTone {
public:
    explicit KeyedTone(const KeyedToneOptions& options);

    // Appends the keying of the text: each character with a code, the gap after it, and for a blank the
    // longer gap between words. Characters without a code are skipped.
    void Key(std::string_view text, std::vector<float>& out);
    // Appends the keying of a bare pattern of dots and dashes (".-..-"), with the gap of a character
    // after it, whether or not the pattern is a character's code.
    void KeyPattern(std::string_view pattern, std::vector<float>& out);
    // Appends key-up time.
    void Pause(double seconds, std::vector<float>& out);
    // Keying time of the text, in seconds, at the generator's nominal speed and timing.
    double SecondsOf(std::string_view text) const;
    double Seconds() const;
    // The key-down amplitude of the unfaded tone, full scale 1.
    double Amplitude() const { return ToneAmplitude; }

private:
    void Hold(bool down, double units, std::vector<float>& out);
    void Emit(bool down, double samples, std::vector<float>& out);
    double Sample(bool down);
    double Stretch();

    KeyedToneOptions Options;
    double ToneAmplitude;
    double NoiseSigma;
    double Dot;
    double DashUnits = 3.0;
    std::int64_t Count = 0; // samples made so far
    double Phase = 0.0;
    double Envelope = 0.0; // 0 key-up to 1 key-down along the raised-cosine edge
    double EdgeStep;
    double EdgePosition = 0.0; // 0..1 through the edge
    bool Down = false;
    double Carry = 0.0; // fractions of a sample owed to the next element
    std::mt19937_64 Random;
    std::normal_distribution<double> Gauss;
    Fading Fades;
    std::mt19937_64 Timing; // the keyer's unevenness, apart from the noise
};
