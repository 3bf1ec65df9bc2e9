// Where the program's decoder listens: the source the user chose, and the decoder options it makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ReceiverSource {
    Practice,  // the simulated sonde, heard as from a receiver
    SoundCard, // a capture device of the machine
    Recording, // a WAV file
    External,  // a decoder the user starts: the program starts none
};

struct ReceiverSettings {
    ReceiverSource Source = ReceiverSource::Practice;
    std::string Device = "default"; // SoundCard: the ALSA device name
    std::string Recording;          // Recording: the file
    double ToneHz = 0.0;            // the tone to decode near; 0: searched between 300 and 2000 Hz
};

// How many times faster than real time the practice flight runs.
inline constexpr double PracticeSpeedup = 6.0;

// The arguments after the decoder program's name; empty for External.
std::vector<std::string> DecoderArguments(const ReceiverSettings& settings);

// The short form used in the settings file and by `--receiver`: "practice", "external", "audio" or
// "audio:DEVICE", "wav:FILE"; an optional "@HZ" at the end gives the tone. Nothing for another text.
std::optional<ReceiverSettings> ParseReceiverSource(const std::string& text);
std::string ReceiverSourceText(const ReceiverSettings& settings);
