// The best-path search over Morse characters and gaps.
#include "decoder/audio/LatticeSearch.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

namespace {

constexpr std::int64_t StepRing = 1024; // reach of one element and its gap, at the slowest speed
constexpr double WordGapUnits = 5.0;    // between the character gap (3) and the word gap (7)
// A keyer spaces the characters of a word evenly: a gap up to a word gap would mean a lost element,
// and a word gap or a pause costs about what its rarity says.
constexpr double OddGapPenalty = 6.0;
constexpr double LongGapPenalty = 2.0;
constexpr double LongGapUnits = 6.5;     // from a character's end
constexpr double CharacterPenalty = 3.0; // log prior against a character, in nats: keeps noise quiet
constexpr double UnknownPenalty = 10.0;
// What the sonde sends: hexadecimal and decimal digits, the punctuation of its frames and the letters
// of its configuration strings. Other characters decode too, but need a little more evidence.
constexpr std::string_view SondeAlphabet = "0123456789ABCDEFNPRTUV_/:,-+.";
constexpr double ForeignPenalty = 8.0;   // further against a pattern outside the table
constexpr double MaxUnknownUnits = 40.0; // longer patterns outside the table end there (noise runs on)
constexpr double Beam = 60.0;            // nats behind the best sequence at which a character is dropped
constexpr double SearchRange = 1.15;     // a new signal's speed is searched this far around the measure
constexpr double SearchStep = 1.02;      // ...in steps of this factor
constexpr int Root = CodeTreeRoot;
constexpr std::int16_t Unknown = -1; // the pattern of an arrival outside the table
constexpr double Inf = std::numeric_limits<double>::infinity();

std::size_t At(std::int64_t tick) {
    return BasebandRing::At(tick);
}

} // namespace

// The search's state over the rings, kept aside while it tries other speeds.
struct LatticeSearch::Saved {
    std::vector<double> Best, Candidate, Within, DotMetric, DashMetric, Ready;
    std::vector<std::int64_t> BestArrival, CandidateStart, CandidateEnd, WithinStart, ReadyArrival;
    std::vector<std::int16_t> CandidatePattern;
    std::int64_t NextS;
};

LatticeSearch::LatticeSearch(const BasebandRing& ring, const ElementMetrics& metrics,
                             const SignalLevels& levels, ElementTiming& timing, FrameReader frames)
    : Ring(ring), Metrics(metrics), Levels(levels), Keyer(timing), Tree(SondeAlphabet, -ForeignPenalty),
      DotMetric(RingSize), DashMetric(RingSize), DotLength(RingSize), DashLength(RingSize), Best(RingSize),
      Candidate(RingSize, -Inf), BestArrival(RingSize, -1), Ready(RingSize), ReadyArrival(RingSize, -1),
      CandidateStart(RingSize), CandidateEnd(RingSize), CandidatePattern(RingSize),
      Within((Tree.Nodes.size() + 1) * StepRing, -Inf), WithinStart((Tree.Nodes.size() + 1) * StepRing),
      Reader(std::move(frames)) {}

inline std::size_t LatticeSearch::WithinAt(int node, std::int64_t tick) const {
    const auto row =
        static_cast<std::size_t>(node == Unknown ? Tree.Nodes.size() : static_cast<std::size_t>(node));
    // All nodes of one sample side by side: the recursion reads them together.
    return static_cast<std::size_t>(tick & (StepRing - 1)) * (Tree.Nodes.size() + 1) + row;
}

inline void LatticeSearch::Offer(std::int64_t arrival, double score, std::int16_t pattern, std::int64_t start,
                                 std::int64_t end) {
    const std::size_t to = At(arrival);
    if (score > Candidate[to]) {
        Candidate[to] = score;
        CandidatePattern[to] = pattern;
        CandidateStart[to] = start;
        CandidateEnd[to] = end;
    }
}

// The next element of a character, due at `next` give or take the timing of the element before (a
// dash's length varies more than a dot's).
inline void LatticeSearch::Continue(int node, std::int64_t next, double score, std::int64_t start,
                                    bool afterDash) {
    const int reach = afterDash ? Keyer.DashJitterTicks : Keyer.JitterTicks;
    const std::vector<double>& costs = afterDash ? Keyer.DashJitterCost : Keyer.JitterCost;
    for (int jitter = -reach; jitter <= reach; ++jitter) {
        const std::size_t to = WithinAt(node, next + jitter);
        const double total = score - costs[static_cast<std::size_t>(jitter + reach)];
        if (total > Within[to]) {
            Within[to] = total;
            WithinStart[to] = start;
        }
    }
}

// Both elements that may follow a node (or begin a character) at sample s.
inline void LatticeSearch::Expand(int node, double score, std::int64_t start, std::int64_t s) {
    const std::array<int, 2>& children =
        node == Root ? Tree.RootChild : Tree.Nodes[static_cast<std::size_t>(node)].Child;
    for (std::size_t dash = 0; dash < 2; ++dash) {
        const int child = children[dash];
        if (child < 0)
            continue;
        const double total = score + (dash != 0 ? DashMetric[At(s)] : DotMetric[At(s)]);
        const std::int64_t end = s + (dash != 0 ? Keyer.DashTicks : Keyer.DotTicks);
        const CodeNode& next = Tree.Nodes[static_cast<std::size_t>(child)];
        if (next.Character != '\0')
            Offer(end + Keyer.GapTicks, total + next.Prior, static_cast<std::int16_t>(child), start, end);
        if (next.Child[0] >= 0 || next.Child[1] >= 0)
            Continue(child, end + Keyer.DotTicks, total, start, dash != 0);
    }
}

// Patterns outside the table, element by element, begun from the best sequence at a cost.
inline void LatticeSearch::ExpandUnknown(double score, std::int64_t start, std::int64_t s) {
    for (const bool dash : {false, true}) {
        const double total = score + (dash ? DashMetric[At(s)] : DotMetric[At(s)]);
        const std::int64_t end = s + (dash ? Keyer.DashTicks : Keyer.DotTicks);
        Offer(end + Keyer.GapTicks, total, Unknown, start, end);
        if (end - start < Keyer.Ticks(MaxUnknownUnits))
            Continue(Unknown, end + Keyer.DotTicks, total, start, dash);
    }
}

// A character starting at s follows one that arrived within the last dot (a character gap), or any
// earlier one at the cost of a long gap.
inline void LatticeSearch::StartAfterGap(std::int64_t s) {
    const std::int64_t window = Keyer.DotTicks;
    const std::int64_t before = s - window - 1;
    double ready = before >= 0 ? Best[At(before)] - OddGapPenalty : 0.0;
    std::int64_t from = before >= 0 ? BestArrival[At(before)] : -1;
    const std::int64_t longBefore = s - Keyer.Ticks(LongGapUnits) + Keyer.GapTicks;
    if (longBefore >= 0 && Best[At(longBefore)] - LongGapPenalty > ready) {
        ready = Best[At(longBefore)] - LongGapPenalty;
        from = BestArrival[At(longBefore)];
    }
    for (std::int64_t a = std::max(s - window, std::int64_t{0}); a <= s; ++a) {
        if (Candidate[At(a)] > ready) {
            ready = Candidate[At(a)];
            from = a;
        }
    }
    Ready[At(s)] = ready;
    ReadyArrival[At(s)] = from;
}

// What key-down the space before an element at s shows, against the element after it.
double LatticeSearch::SpaceCost(std::int64_t s) const {
    const double allowance = SpaceAllowanceShare * Gate.Evidence();
    return s >= Keyer.DotTicks ? SpaceWeight() * std::max(0.0, DotMetric[At(s - Keyer.DotTicks)] - allowance)
                               : 0.0;
}

// The share of that cost that counts: elements may slide into a held one only as far as the keyer's
// timing lets the next one come early or late.
double LatticeSearch::SpaceWeight() const {
    return std::min(1.0, std::max(Keyer.DotReach, Keyer.DashReach) / FullSpaceCostReach);
}

void LatticeSearch::Recurse(std::int64_t s) {
    const std::size_t here = At(s);
    const double amplitude2 = Levels.LevelNear(s + Keyer.DotTicks / 2, Keyer.Dot);
    const double range = Levels.AmplitudeRange();
    DotMetric[here] = Metrics.Metric(s, Keyer.DotTicks, amplitude2, range);
    DashMetric[here] = Metrics.Metric(s, Keyer.DashTicks, amplitude2, range);
    DotLength[here] = static_cast<std::int16_t>(Keyer.DotTicks);
    DashLength[here] = static_cast<std::int16_t>(Keyer.DashTicks);
    double best = s > 0 ? Best[At(s - 1)] : 0.0;
    std::int64_t arrival = s > 0 ? BestArrival[At(s - 1)] : -1;
    if (Candidate[here] > best) {
        best = Candidate[here];
        arrival = s;
    }
    Best[here] = best;
    BestArrival[here] = arrival;
    StartAfterGap(s);
    Candidate[At(s + ReachLimit)] = -Inf; // the slot's next use lies that far ahead

    Expand(Root, Ready[here] - CharacterPenalty, s, s);
    const double space = SpaceCost(s); // for the elements after a character's first
    for (int node = 0; node < static_cast<int>(Tree.Nodes.size()); ++node) {
        const std::size_t at = WithinAt(node, s);
        // A character begun far worse than the best sequence cannot catch up: leave it.
        if (Within[at] > best - Beam)
            Expand(node, Within[at] - space, WithinStart[at], s);
        Within[at] = -Inf;
    }
    const std::size_t unknown = WithinAt(Unknown, s);
    double score = Within[unknown] - space;
    std::int64_t start = WithinStart[unknown];
    Within[unknown] = -Inf;
    // Uneven keying leaves part of a stretched element outside the table's element windows, and a
    // pattern outside the table that covers it with one more element gains up to that much: about the
    // reach of an element times a dot's evidence.
    const double unknownPenalty = UnknownPenalty + Gate.Evidence() * Keyer.DashReach;
    if (Ready[here] - CharacterPenalty - unknownPenalty > score) {
        score = Ready[here] - CharacterPenalty - unknownPenalty;
        start = s;
    }
    ExpandUnknown(score, start, s);
}

const std::vector<DecidedCharacter>& LatticeSearch::Decide(std::int64_t delay) {
    Decided.clear();
    const std::int64_t newest = NextS - 1;
    if (newest < 0)
        return Decided;
    Arrivals.clear();
    for (std::int64_t arrival = BestArrival[At(newest)];
         arrival > LastArrival && arrival > newest - ReachLimit;) {
        Arrivals.push_back(arrival);
        const std::int64_t earlier = ReadyArrival[At(CandidateStart[At(arrival)])];
        if (earlier >= arrival)
            break; // cannot happen while every pattern fits the rings; never loop if it does
        arrival = earlier;
    }
    for (auto it = Arrivals.rbegin(); it != Arrivals.rend() && *it <= newest - delay; ++it)
        Accept(*it);
    Output += Reader.Poll(newest - delay, NextS, *this);
    return Decided;
}

void LatticeSearch::Accept(std::int64_t arrival) {
    const std::int64_t start = CandidateStart[At(arrival)];
    const std::int64_t end = CandidateEnd[At(arrival)];
    const std::int16_t pattern = CandidatePattern[At(arrival)];
    const bool wordGap = LastEnd_ >= 0 && static_cast<double>(start - LastEnd_) >= WordGapUnits * Keyer.Dot;
    const bool character = pattern != Unknown;
    if (Ring.Present(start) && character) {
        const CodeNode& node = Tree.Nodes[static_cast<std::size_t>(pattern)];
        HeardCharacter heard;
        heard.Character = node.Character;
        heard.WordGapBefore = wordGap;
        heard.Admitted = Readable(arrival, start, node);
        heard.Start = start;
        heard.Arrival = arrival;
        Output += Reader.Take(heard, NextS, *this);
        DecidedCharacter decided{start, end, node.Character, std::nullopt};
        if (LastWasCharacter && !wordGap)
            decided.SpacingDot = static_cast<double>(start - LastStart) / (LastUnits + CharacterGapUnits);
        Decided.push_back(decided);
        LastUnits = Keyer.UnitsOf(node.Character);
    }
    LastWasCharacter = character;
    LastArrival = arrival;
    LastStart = start;
    LastEnd_ = end;
}

// Whether the signal carries enough evidence to be read, judging by this character and those before. A
// character's evidence is its score over key-up throughout, before the priors.
bool LatticeSearch::Readable(std::int64_t arrival, std::int64_t start, const CodeNode& decided) {
    const double evidence = Candidate[At(arrival)] - Ready[At(start)] + CharacterPenalty - decided.Prior;
    int downUnits = 0;
    for (char element : MorseCodeOf(decided.Character))
        downUnits += element == '-' ? 3 : 1;
    const double perUnit = evidence / std::max(1, downUnits);
    return Gate.Admit(perUnit);
}

void LatticeSearch::FinishFrames() {
    Output += Reader.Finish();
}

FrameTiming LatticeSearch::Timing() const {
    FrameTiming timing;
    timing.DotTicks = Keyer.DotTicks;
    timing.DashTicks = Keyer.DashTicks;
    timing.GapTicks = Keyer.GapTicks;
    timing.WindowTicks = Keyer.DotTicks;
    timing.LongGapTicks = Keyer.Ticks(LongGapUnits) - Keyer.GapTicks;
    timing.DotJitterCost = Keyer.JitterCost;
    timing.DashJitterCost = Keyer.DashJitterCost;
    timing.CharacterPenalty = CharacterPenalty;
    timing.OddGapPenalty = OddGapPenalty;
    timing.LongGapPenalty = LongGapPenalty;
    timing.SpaceAllowance = SpaceAllowanceShare * Gate.Evidence();
    timing.SpaceWeight = SpaceWeight();
    return timing;
}

// The metrics after a frame's opening delimiter, and the free search's best against its score there,
// while the rings still hold them.
FrameEvidence LatticeSearch::Evidence(std::int64_t anchor, std::int64_t until) const {
    FrameEvidence evidence;
    evidence.Origin = evidence.Anchor = anchor;
    if (anchor < 0 || NextS - anchor >= ReachLimit)
        return evidence;
    const double base = Candidate[At(anchor)];
    for (std::int64_t t = anchor; t < std::min(until, NextS); ++t) {
        evidence.Dot.push_back(DotMetric[At(t)]);
        evidence.Dash.push_back(DashMetric[At(t)]);
        evidence.DotLength.push_back(DotLength[At(t)]);
        evidence.DashLength.push_back(DashLength[At(t)]);
        evidence.Free.push_back(Best[At(t)] - base);
    }
    return evidence;
}

std::string LatticeSearch::TakeText() {
    std::string taken;
    taken.swap(Output);
    return taken;
}

LatticeSearch::Saved LatticeSearch::Save() const {
    return {Best,           Candidate,    Within,      DotMetric,    DashMetric,       Ready, BestArrival,
            CandidateStart, CandidateEnd, WithinStart, ReadyArrival, CandidatePattern, NextS};
}

// Copies into the rings' own storage: no allocation, as the speed search restores many times.
void LatticeSearch::Restore(const Saved& saved) {
    Best = saved.Best;
    Candidate = saved.Candidate;
    Within = saved.Within;
    DotMetric = saved.DotMetric;
    DashMetric = saved.DashMetric;
    BestArrival = saved.BestArrival;
    CandidateStart = saved.CandidateStart;
    CandidateEnd = saved.CandidateEnd;
    WithinStart = saved.WithinStart;
    CandidatePattern = saved.CandidatePattern;
    NextS = saved.NextS;
    Ready = saved.Ready;
    ReadyArrival = saved.ReadyArrival;
}

std::optional<double> LatticeSearch::SearchSpeed() {
    const double measured = Keyer.Dot;
    const std::int64_t end = Ring.Count() - static_cast<std::int64_t>(4.0 * SearchRange * measured);
    if (end <= NextS)
        return std::nullopt;
    const Saved saved = Save();
    const double before = NextS > 0 ? Best[At(NextS - 1)] : 0.0;
    double bestDot = measured;
    double bestScore = -Inf;
    for (double factor = 1.0 / SearchRange; factor <= SearchRange; factor *= SearchStep) {
        Keyer.SetDot(measured * factor);
        while (NextS < end)
            Recurse(NextS++);
        const double score = Best[At(end - 1)] - before;
        if (score > bestScore) {
            bestScore = score;
            bestDot = Keyer.Dot;
        }
        Restore(saved);
    }
    Keyer.SetDot(bestDot);
    return bestDot;
}
