// Frame-aware output of the sequence decoder. Once the sonde's configuration is known (given, read twice
// alike from its own broadcasts, or read once and confirmed by the data frames after it), the characters
// after a frame's opening delimiter are held until the frame is complete; the frame is then read again as a
// whole by the constrained search, with the previous frame as a weak prior. A frame that the audio supports
// is given out in that form, its doubtful characters marked so that the receiving program drops it; otherwise
// the characters go out as decided. Without a configuration every character passes at once, as decided.
//
// Units: time in baseband samples; scores in nats.
#pragma once

#include "decoder/audio/FrameGrammar.h"
#include "decoder/audio/FrameSearch.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A place whose best other character explains the audio within this many nats is doubtful.
inline constexpr double DoubtMargin = 2.5;

// One character as the sequence decoder decided it.
struct HeardCharacter {
    char Character = '\0';
    bool WordGapBefore = false; // a blank goes before it when printed after another character
    bool Admitted = false;      // the evidence gate lets it out
    std::int64_t Start = 0;     // its first element's start
    std::int64_t Arrival = 0;   // where the next character's gap ends
};

// What the sequence decoder lends the frame reader of the audio it still holds.
class FrameAudio {
public:
    virtual ~FrameAudio() = default;
    virtual FrameTiming Timing() const = 0;
    // The metrics from the anchor (an arrival) up to `until`, the newest sample with metrics at most.
    virtual FrameEvidence Evidence(std::int64_t anchor, std::int64_t until) const = 0;
};

// How the frames went, for the status and the benchmark.
struct FrameCounts {
    std::size_t Read = 0;     // frames given out in the constrained form
    std::size_t Repaired = 0; // ...of them different from what the free search decided
    std::size_t Marked = 0;   // ...of them with doubtful characters marked
    std::size_t Left = 0;     // frames the audio did not support: their characters went out as decided
};

// Each frame read whole that goes out in its form: the places' characters as read and their margins.
using FrameReadingObserver = std::function<void(std::string_view text, const std::vector<double>& margins)>;

class FrameReader {
public:
    // `whole`: false reads character by character, whatever the broadcasts say.
    explicit FrameReader(bool whole = true) : Whole(whole) {}
    // A configuration known for certain (the user's --config, or the receiving program's flight): the
    // broadcasts then change nothing. Raises the codec's error. Read character by character, its frames
    // are left as decided.
    void Configure(const std::string& configuration);
    // For measuring how far margins can be trusted.
    void Observe(FrameReadingObserver observer) { Observer = std::move(observer); }
    // The next decided character, with metrics held up to `newest`; gives the text to print now.
    std::string Take(const HeardCharacter& decided, std::int64_t newest, const FrameAudio& audio);
    // The decoder has decided everything up to `decided`, and holds metrics up to `newest`: a frame held
    // too long without its closing delimiter is read now.
    std::string Poll(std::int64_t decided, std::int64_t newest, const FrameAudio& audio);
    // The end of the audio: everything held is given out as decided.
    std::string Finish();

    // The form known: given, or read from the broadcasts and confirmed.
    const std::optional<FrameGrammar>& Grammar() const;
    const FrameCounts& Counts() const { return Counts_; }

private:
    // `vouched`: a reading of the whole frame stands behind the characters.
    std::string Pass(const HeardCharacter& decided, bool vouched = false);
    std::string Resolve(std::int64_t until, const FrameAudio& audio);
    std::string Release(bool vouched = false);
    std::string ReleaseBefore(std::int64_t newest, const FrameAudio& audio, bool vouched = false);
    std::string Print(const HeardCharacter& decided, std::string_view text, bool vouched);
    bool CompletesFrame(char next) const;
    void Broadcast(const std::string& text);
    void ReadBroadcast(std::int64_t until, const FrameAudio& audio);
    bool Learning() const;
    void Confirm(std::string_view frame);
    void LearnWidth(std::string_view content);
    bool ConfirmTentative(std::int64_t closing);
    void Unconfirmed();
    std::vector<std::size_t> CutPlaces(const FrameReading& reading, const FrameTiming& timing) const;
    std::string Content(std::int64_t before) const;
    bool Resembles(std::string_view content) const;
    std::int64_t MinSpan(const FrameTiming& timing) const;
    std::int64_t MaxSpan(const FrameTiming& timing) const;
    void Adopt(std::optional<FrameGrammar> grammar);

    std::optional<FrameGrammar> Grammar_;
    double MinSpanUnits = 0.0;  // dots from the opening delimiter's arrival to the closing one's start...
    double MaxSpanUnits = 0.0;  // ...at the least and at the most
    bool Whole;                 // frames may be read whole
    bool Given = false;         // the configuration came from the user
    bool Tentative = false;     // the grammar was read from one broadcast, no data frame has confirmed it
    int Misses = 0;             // data frames of other lengths since that broadcast
    std::string LastBroadcast;  // the latest broadcast read, canonical
    std::int64_t OpenedAt = -1; // the latest delimiter's arrival, -1 when not known
    std::deque<std::int64_t> Garbled;        // the opening arrivals of broadcasts that the codec refused
    std::optional<FrameGrammar> Candidate;   // of a broadcast read once, until data frames confirm it
    int Confirmations = 0;                   // data frames of the candidate's form read since
    std::deque<std::size_t> HeardWidths;     // of the latest all-digit frames, while no form is known
    std::optional<TelemetryHistory> History; // of the frames read under the grammar
    std::string SinceDelimiter;              // characters printed since the latest delimiter
    bool Opened = false;                     // a delimiter was printed: what follows may be taken as a frame
    bool Printed = false;                    // a character was printed: a word gap may follow
    std::deque<HeardCharacter> Held;         // the opening delimiter first
    FrameSearch Search;
    FrameCounts Counts_;
    FrameReadingObserver Observer;
};
