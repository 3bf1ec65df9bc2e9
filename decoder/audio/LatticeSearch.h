// The sequence decoder's search: a Viterbi search over sequences of Morse characters and gaps. Every
// baseband sample may start an element; an element is scored by the log-likelihood ratio of key-down
// over key-up, integrated over its whole length (the matched filter). A character is walked element by
// element through the tree of the table's codes, each element one dot after its predecessor give or
// take the timing tolerance, so that timing errors do not add up along a long character. The best
// sequence ready for a new character is kept for every sample, and characters are decided a fixed time
// late, when the best sequences have long agreed. Patterns outside the table are walked alike at a
// further cost: a garbled character is absorbed without output instead of turning into its nearest
// neighbour.
//
// Units: ticks in baseband samples; scores in nats.
#pragma once

#include "decoder/audio/BasebandRing.h"
#include "decoder/audio/DecoderStages.h"
#include "decoder/audio/ElementMetrics.h"
#include "decoder/audio/ElementTiming.h"
#include "decoder/audio/FrameReader.h"
#include "decoder/audio/MorseModel.h"
#include "decoder/audio/SignalLevels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A character of the best sequence, decided while the squelch was open.
struct DecidedCharacter {
    std::int64_t Start = 0; // its first element's start
    std::int64_t End = 0;   // its last element's end
    char Character = '\0';
    // The dot that its spacing from the character before measures, when that one ended a character gap
    // before it.
    std::optional<double> SpacingDot;
};

// The characters go out through a frame reader: once the sonde's frames have a known form, each is read
// again as a whole over the metrics that the rings still hold.
class LatticeSearch : private FrameAudio {
public:
    LatticeSearch(const BasebandRing& ring, const ElementMetrics& metrics, const SignalLevels& levels,
                  ElementTiming& timing, FrameReader frames = FrameReader());

    // The next sample the search runs for; it needs the samples up to half a dash and the phase's reach
    // beyond it received.
    std::int64_t Next() const { return NextS; }
    void Advance() { Recurse(NextS++); }
    // The end of the last decided character or pattern (-1: none).
    std::int64_t LastEnd() const { return LastEnd_; }

    // Follows the best sequence back from the newest sample and decides the characters that lie at least
    // `delay` samples back. Gives the characters decided; their text goes to the output.
    const std::vector<DecidedCharacter>& Decide(std::int64_t delay);
    // The characters given out since the last call; a word gap gives a blank.
    std::string TakeText();
    // The end of the audio: a frame still held is read and given out.
    void FinishFrames();
    const FrameReader& Frames() const { return Reader; }
    FrameReader& Frames() { return Reader; }

    // The first pass measures the speed of a new signal to a few percent, which is not enough for long
    // characters. The search runs over the audio received so far at speeds around that measure, and the
    // speed whose best sequence scores highest is set and given (nothing while too little is received).
    std::optional<double> SearchSpeed();
    // A new signal: the evidence gate starts afresh.
    void Forget() { Gate.Forget(); }

private:
    struct Saved;

    void Recurse(std::int64_t s);
    double SpaceCost(std::int64_t s) const;
    double SpaceWeight() const;
    void Offer(std::int64_t arrival, double score, std::int16_t pattern, std::int64_t start,
               std::int64_t end);
    void Continue(int node, std::int64_t next, double score, std::int64_t start, bool afterDash);
    void Expand(int node, double score, std::int64_t start, std::int64_t s);
    void ExpandUnknown(double score, std::int64_t start, std::int64_t s);
    void StartAfterGap(std::int64_t s);
    void Accept(std::int64_t arrival);
    bool Readable(std::int64_t arrival, std::int64_t start, const CodeNode& decided);
    std::size_t WithinAt(int node, std::int64_t tick) const;
    Saved Save() const;
    void Restore(const Saved& saved);
    FrameTiming Timing() const override;
    FrameEvidence Evidence(std::int64_t anchor, std::int64_t until) const override;

    const BasebandRing& Ring;
    const ElementMetrics& Metrics;
    const SignalLevels& Levels;
    ElementTiming& Keyer;
    CodeTree Tree;
    EvidenceGate Gate;

    std::int64_t NextS = 0;
    std::vector<double> DotMetric, DashMetric;
    // The element lengths each sample's metrics were computed with: the keyer's timing moves on.
    std::vector<std::int16_t> DotLength, DashLength;
    // The best score of a sequence ready for a new character at each sample, and the arrivals of
    // characters (with where they start and end) that may improve it.
    std::vector<double> Best, Candidate;
    std::vector<std::int64_t> BestArrival;
    // The score with which a character may start at each sample, after a character gap or a longer one,
    // and the arrival it follows.
    std::vector<double> Ready;
    std::vector<std::int64_t> ReadyArrival;
    std::vector<std::int64_t> CandidateStart, CandidateEnd;
    std::vector<std::int16_t> CandidatePattern;
    // Within a character: the best score of reaching each node with the next element due at a sample
    // (StepRing samples of one entry per node, the last entry for patterns outside the table).
    std::vector<double> Within;
    std::vector<std::int64_t> WithinStart;

    std::int64_t LastArrival = -1;
    std::int64_t LastStart = -1;
    std::int64_t LastEnd_ = -1;
    double LastUnits = 0.0;
    bool LastWasCharacter = false;
    std::string Output;
    FrameReader Reader;
    std::vector<std::int64_t> Arrivals; // the best sequence's recent arrivals, newest first
    std::vector<DecidedCharacter> Decided;
};
