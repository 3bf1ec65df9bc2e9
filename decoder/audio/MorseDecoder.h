// Morse decoding of audio: the tone search, a mixer down to the tone's baseband, and the sequence decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct MorseDecoderOptions {
    double ToneHz = 0.0; // 0: find the tone between 300 and 2000 Hz
    // The sonde's configuration string: its data frames are read whole, in their known form. Empty: the
    // form is learned from the configuration broadcasts in the decoded text.
    std::string Configuration;
    bool Frames = true; // false: characters one by one, whatever the frames' form
    // Each frame read whole that goes out in its form, with every place's margin in nats (calibration).
    std::function<void(std::string_view text, const std::vector<double>& margins)> FrameReadings;
};

struct MorseDecoderStatus {
    bool SignalPresent = false;
    double ToneHz = 0.0;
    double Wpm = 0.0;
    double SnrDb = 0.0;                // key-down carrier over the noise in 500 Hz
    std::uint64_t ReplacedSamples = 0; // not numbers or absurdly large: replaced by silence
    std::uint64_t FramesRead = 0;      // frames given out whole in their known form...
    std::uint64_t FramesMarked = 0;    // ...of them with doubtful characters marked
    std::uint64_t FramesLeft = 0;      // frames the audio did not support: given as decided
    std::string FrameForm;             // the configuration the frames are read by; empty while unknown
};

class MorseDecoder {
public:
    explicit MorseDecoder(double sampleRate, const MorseDecoderOptions& options = {});
    ~MorseDecoder();
    MorseDecoder(const MorseDecoder&) = delete;
    MorseDecoder& operator=(const MorseDecoder&) = delete;

    // Takes the next samples (mono, any scale) and gives the characters decided meanwhile. Decisions come
    // a few seconds after the audio that holds them.
    std::string Process(std::span<const float> samples);
    // The end of the audio: gives every character still undecided.
    std::string Finish();
    MorseDecoderStatus Status() const;
    // The flight's configuration string, known for certain from now on, as the options' Configuration
    // would have given it: the frames are read in its form and the broadcasts change nothing. Raises the
    // codec's error for a string it refuses. The same string again changes nothing, so that the form and
    // the fields' trends stay as they are when the program repeats its configuration with every wish it
    // sends; gives whether the configuration was new.
    bool Configure(const std::string& configuration);
    // The tone to follow from now on, as MorseDecoderOptions::ToneHz gives it (0: search again).
    void FollowTone(double toneHz);

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
