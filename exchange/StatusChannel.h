// The status channel beside the character exchange: one JSON object a line, the decoder's state to the
// program and the program's wishes to the decoder (docs/status-channel.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the status socket lies beside the character socket: "decoder.sock" gives "decoder.status.sock".
std::string StatusSocketPath(const std::string& exchangeSocketPath);

// What a decoder receiving from a radio (an SDR) adds: the radio's settings, the sonde's carrier and the
// span it is searched in.
struct RadioStatus {
    bool Locked = false;          // the sonde's keyed carrier is found and followed
    double OffsetHz = 0.0;        // the carrier (or the last one) from the tuning
    double CarrierHz = 0.0;       // its radio frequency; 0 when the tuning is unknown
    double TuningHz = 0.0;        // 0 when unknown (a recording that does not say)
    double SpanHz = 0.0;          // searched each side of the tuning
    double RateHz = 0.0;          // the radio's samples a second
    std::optional<double> GainDb; // none: automatic
    double Ppm = 0.0;
    // The span's newest spectrum: bins splitting LowHz to HighHz (from the tuning) evenly, each the
    // strongest power within it in dB of full scale, and the span's noise floor in the same dB.
    double LowHz = 0.0;
    double HighHz = 0.0;
    std::vector<float> SpectrumDb;
    double NoiseFloorDb = -120.0;
    std::uint64_t Overflows = 0; // times the radio lost samples since the decoder started
};

// What the decoder hears, sent about ten times a second.
struct DecoderStatus {
    bool Signal = false; // a keyed tone stands out of the noise
    double ToneHz = 0.0;
    double SnrDb = 0.0; // key-down tone over the noise in 500 Hz
    double Wpm = 0.0;
    double LevelDbfs = -120.0;           // the input's peak since the previous line
    std::uint64_t Clipped = 0;           // samples at full scale since the previous line
    double SpectrumHighHz = 0.0;         // the spectrum's bins split 0 Hz to this evenly
    std::vector<float> SpectrumDb;       // power of each bin, dB relative to full scale
    std::uint64_t FramesWhole = 0;       // frames read whole in their known form
    std::uint64_t FramesDoubtful = 0;    // ...of them with doubtful characters marked
    std::uint64_t FramesByCharacter = 0; // frames the audio did not support, given as decided
    std::string Form;                    // the frame form's configuration string; empty while unknown
    std::optional<RadioStatus> Radio;    // only from a decoder that receives from a radio
    // The line's radio part was there but bad: it was dropped, and the rest of the line kept.
    bool RadioDropped = false;
};

// What the program asks of the decoder; a field left empty asks nothing.
struct DecoderRequest {
    std::optional<std::string> Configuration; // the flight's, read as --config is
    std::optional<double> ToneHz;             // follow this tone, as --tone does; 0 searches again
};

// A line holds at most this many bytes; a longer one is dropped.
inline constexpr std::size_t MaxStatusLineBytes = 64 * 1024;

// One JSON line each, with its "\n".
std::string StatusLine(const DecoderStatus& status);
std::string RequestLine(const DecoderRequest& request);
// The line without its "\n"; nothing when it is no valid message of its kind.
std::optional<DecoderStatus> ParseStatusLine(std::string_view line);
std::optional<DecoderRequest> ParseRequestLine(std::string_view line);

// Cuts a byte stream into lines; a line longer than the limit is dropped whole and counted.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxBytes = MaxStatusLineBytes) : MaxBytes(maxBytes) {}
    // Adds bytes; gives the lines they completed, without their "\n".
    std::vector<std::string> Add(std::string_view bytes);
    std::uint64_t Oversized() const { return OversizedCount; }

private:
    std::size_t MaxBytes;
    std::string Partial;
    bool Skipping = false; // inside an oversized line, up to its "\n"
    std::uint64_t OversizedCount = 0;
};
