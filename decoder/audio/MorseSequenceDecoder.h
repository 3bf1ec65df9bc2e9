// Turns the tone's complex baseband into characters: a maximum-likelihood search over sequences of
// Morse characters with soft element metrics, driven by a tracked dot length and tone amplitude.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FrameReader;

// What the tone search knows at the moment a baseband sample is made.
struct BasebandContext {
    double NoiseVariance = 0.0;     // of one baseband sample
    double SpectralAmplitude = 0.0; // the key-down amplitude of one baseband sample, as the spectrum sees it
    bool SignalPresent = false;     // the squelch
};

// How the sonde's data frames are read: whole once their form is known (from the configuration given
// here, or else from the sonde's broadcasts), or character by character.
struct FrameOptions {
    bool Whole = true;
    std::string Configuration;
    // Each frame read whole that goes out in its form, with every place's margin.
    std::function<void(std::string_view text, const std::vector<double>& margins)> Readings;
};

class MorseSequenceDecoder {
public:
    // Raises the codec's error for a configuration string it refuses.
    explicit MorseSequenceDecoder(double sampleRate, const FrameOptions& frames = {});
    ~MorseSequenceDecoder();
    MorseSequenceDecoder(const MorseSequenceDecoder&) = delete;
    MorseSequenceDecoder& operator=(const MorseSequenceDecoder&) = delete;

    void Push(std::complex<double> sample, const BasebandContext& context);
    // Decides everything still open, as at the end of a recording.
    void Finish();
    // The characters decided since the last call; a word gap gives a blank.
    std::string TakeCharacters();
    // The configuration known for certain from now on (FrameReader::Configure).
    void Configure(const std::string& configuration);

    double DotSeconds() const;
    double Amplitude() const; // the tracked key-down amplitude of one baseband sample
    // How far the tone lies above the mixer's frequency, measured from the baseband's phase (0 without
    // a signal).
    double FrequencyErrorHz() const;
    const FrameReader& Frames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
