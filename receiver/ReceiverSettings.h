// Where the program's decoder listens: the source the user chose, and the decoder options it makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ReceiverSource {
    Practice,  // the simulated sonde, heard as from a receiver
    SoundCard, // a capture device of the machine
    Recording, // a WAV file
    Radio,     // an SDR dongle, through SoapySDR or an rtl_tcp server
    External,  // a decoder the user starts: the program starts none
};

struct RadioSettings {
    std::string Device;           // SoapySDR's arguments for the device; empty: the first one found
    std::string RtlTcp;           // HOST:PORT of an rtl_tcp server, used instead of a SoapySDR device
    double FrequencyHz = 0.0;     // the tuning, whole hertz; the sonde is searched 50 kHz each side
    std::optional<double> GainDb; // none: automatic
    double Ppm = 0.0;             // the dongle's frequency error
};

struct ReceiverSettings {
    ReceiverSource Source = ReceiverSource::Practice;
    std::string Device = "default"; // SoundCard: the ALSA device name
    std::string Recording;          // Recording: the file
    double ToneHz = 0.0;            // the tone to decode near; 0: searched between 300 and 2000 Hz
    RadioSettings Radio;
};

// The radio frequencies and settings a dongle is asked for, as the decoder takes them.
inline constexpr double LowestRadioHz = 1e5;
inline constexpr double HighestRadioHz = 1e10;
inline constexpr double LowestGainDb = -20.0;
inline constexpr double HighestGainDb = 100.0;
inline constexpr double LargestPpm = 500.0;

// "403.5M", "403500k" or "403500000" in whole hertz; nothing for another text or one out of range.
std::optional<double> ParseRadioFrequency(std::string_view text);
// The short form of a frequency: "403.5M", "137.1k" or "999".
std::string RadioFrequencyText(double hz);
// "HOST:PORT" or "[ADDRESS]:PORT" with a port from 1 to 65535.
bool IsHostAndPort(std::string_view text);

// How many times faster than real time the practice flight runs.
inline constexpr double PracticeSpeedup = 6.0;

// The arguments after the decoder program's name; empty for External.
std::vector<std::string> DecoderArguments(const ReceiverSettings& settings);

// The short form used in the settings file and by `--receiver`: "practice", "external", "audio" or
// "audio:DEVICE", "wav:FILE"; an optional "@HZ" at the end gives the tone. A radio is
// "sdr:FREQ[;gain=DB|auto][;ppm=PPM][;device=ARGS|;rtl-tcp=HOST:PORT]". Nothing for another text.
std::optional<ReceiverSettings> ParseReceiverSource(const std::string& text);
std::string ReceiverSourceText(const ReceiverSettings& settings);
// The radio part alone, "sdr:...", whatever the source: kept so that the radio is remembered while
// another source is used.
std::string RadioSourceText(const RadioSettings& radio);
