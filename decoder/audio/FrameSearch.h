// A constrained best-path search over the audio of one frame: exactly the places of a frame grammar and
// then the closing delimiter, over the element metrics that the sequence decoder has computed. It gives
// the best frame of that form, how much worse it explains the audio than the unconstrained search did,
// and for each place how far the chosen character stands above the best frame with any other there.
//
// Units: time in baseband samples; scores in nats (log-likelihood ratios of key-down over key-up and
// log priors), on the same scale as the sequence decoder's.
#pragma once

#include "decoder/audio/FrameGrammar.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The timing model of the sequence decoder, in baseband samples.
struct FrameTiming {
    int DotTicks = 1;
    int DashTicks = 3;
    int GapTicks = 1;     // from a character's last element's end to its arrival
    int WindowTicks = 1;  // the next character may start this long after an arrival at no cost...
    int LongGapTicks = 1; // ...and this long after it at the cost of a long gap; between, an odd gap
    // The cost of each offset of the next element from its nominal start, centred on no offset.
    std::vector<double> DotJitterCost{0.0};
    std::vector<double> DashJitterCost{0.0};
    double CharacterPenalty = 0.0;
    double OddGapPenalty = 0.0;
    double LongGapPenalty = 0.0;
    double SpaceAllowance = 0.0; // key-down evidence that the space between two elements may show freely
    double SpaceWeight = 0.0;    // of the rest, against the element after it
};

// What the sequence decoder holds about the audio after a frame's opening delimiter.
struct FrameEvidence {
    std::int64_t Origin = 0;       // the sample of the first entry of each vector
    std::vector<double> Dot, Dash; // the metric of a dot or a dash that starts at each sample
    // The lengths of that dot and dash (the keyer's timing may have moved on since); empty: the timing's.
    std::vector<int> DotLength, DashLength;
    // The unconstrained search's best score of any sequence arriving by each sample, relative to its score
    // at the anchor; it bounds every constrained path and prunes those far behind it.
    std::vector<double> Free;
    std::int64_t Anchor = 0; // the opening delimiter's arrival
};

struct FrameReading {
    bool Found = false;
    std::string Text;                 // the places' characters, then the closing delimiter
    std::vector<double> Margins;      // per place (the delimiter has none)
    std::vector<std::int64_t> Starts; // each character's first element, the delimiter's included
    std::int64_t Arrival = 0;         // the closing delimiter's arrival
    double Score = 0.0;               // relative to the anchor
    double Deficit = 0.0;             // the unconstrained best by the same arrival, minus Score
};

class FrameSearch {
public:
    FrameReading Read(const FrameEvidence& evidence, const FrameTiming& timing, const PlaceChoices& places,
                      char closing = '/');
    // The same where the free search has already found a frame of the form, much faster: each place keeps
    // its start (the places', then the closing delimiter's, as samples) give or take a quarter of a dot, and
    // its character and margin are chosen among those that fit between its neighbours.
    FrameReading ReadAlong(const FrameEvidence& evidence, const FrameTiming& timing,
                           const PlaceChoices& places, const std::vector<std::int64_t>& starts,
                           char closing = '/');

private:
    struct Scored {
        double Score;
        std::int32_t Arrival; // index into the evidence; -1 where the character does not fit
    };
    const Scored& Character(std::size_t symbol, std::int32_t start);
    Scored Key(std::string_view code, std::int32_t start, std::int32_t next = -1);
    void Ready(const std::vector<double>& arrivals, std::vector<double>& ready,
               std::vector<std::int32_t>& from) const;
    void Before(const std::vector<double>& ready, std::vector<double>& arrivals) const;
    double GapCost(std::int32_t arrival, std::int32_t start) const;

    const FrameEvidence* Evidence = nullptr;
    const FrameTiming* Timing = nullptr;
    std::string Symbols;
    std::vector<std::string_view> Codes;
    std::vector<Scored> Memo;
    std::vector<std::uint8_t> Known;
    std::vector<double> Buffer, Next;
};
