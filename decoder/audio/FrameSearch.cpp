// The constrained frame search: a Viterbi search over (place, sample) with each character scored from its
// start by its elements' metrics, forward for the best frame and backward for every place's runner-up.
#include "decoder/audio/FrameSearch.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace {

// Stands for "no path": adding scores or subtracting finite costs leaves minus infinity as it is,
// so unreachable samples need no flag of their own and lose every comparison.
constexpr double Inf = std::numeric_limits<double>::infinity();
// Paths this far behind the unconstrained search at the same sample are left: no frame that far behind
// would be accepted, and dropping them keeps the search to the few places that fit the audio.
constexpr double Beam = 40.0;

// Sample offsets stay signed so that -1 can mean "none". A negative offset would turn into a huge
// index here, so callers rule it out first.
std::size_t Index(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

} // namespace

// A character's best score from its start, its elements each following the one before by a dot give or
// take the timing jitter, and its arrival.
// Given the next character's start (`next` >= 0), the alignment that fits best before it is taken.
FrameSearch::Scored FrameSearch::Key(std::string_view code, std::int32_t start, std::int32_t next) {
    const FrameTiming& timing = *Timing;
    const auto size = static_cast<std::int32_t>(Evidence->Dot.size());
    // Buffer[j] holds the best score of the elements so far when the current element starts at
    // sample base + j. It begins with the single given start at score 0 and widens with each
    // element as jitter adds further possible starts.
    Buffer.assign(1, 0.0);
    std::int32_t base = start; // the sample of Buffer[0]
    for (std::size_t e = 0; e < code.size(); ++e) {
        const bool dash = code[e] == '-';
        const std::vector<double>& metric = dash ? Evidence->Dash : Evidence->Dot;
        // Lengths measured at this part of the audio take precedence over the general timing. They
        // are read once at `base`, not per alignment, because all entries of Buffer must move on
        // by the same amount to keep their offsets comparable.
        const bool measured = !Evidence->DotLength.empty() && base >= 0 && base < size;
        const int length = measured ? (dash ? Evidence->DashLength : Evidence->DotLength)[Index(base)]
                                    : (dash ? timing.DashTicks : timing.DotTicks);
        const int space = measured ? Evidence->DotLength[Index(base)] : timing.DotTicks;
        for (std::size_t j = 0; j < Buffer.size(); ++j) {
            const std::int32_t at = base + static_cast<std::int32_t>(j);
            // An element that would run past the last sample drops its alignment, which also keeps
            // the metric lookup within range.
            Buffer[j] = at + length <= size && Buffer[j] > -Inf ? Buffer[j] + metric[Index(at)] : -Inf;
            // The dot metric one space before this element tells how much tone lies where silence
            // should be. Only the part above the allowance costs: with a metric of 3, an allowance
            // of 1 and a weight of 0.5, the alignment loses 1. The first element has no space of
            // its own before it and is exempt.
            if (e > 0 && Buffer[j] > -Inf && at >= space)
                Buffer[j] -= timing.SpaceWeight *
                             std::max(0.0, Evidence->Dot[Index(at - space)] - timing.SpaceAllowance);
        }
        if (e + 1 == code.size()) {
            Scored best{-Inf, -1};
            double fit = -Inf;
            for (std::size_t j = 0; j < Buffer.size(); ++j) {
                // The arrival includes the gap after the character, so it is the earliest sample
                // at which the next one may start.
                const std::int32_t arrival = base + static_cast<std::int32_t>(j) + length + timing.GapTicks;
                // The gap cost only steers the choice among alignments. The score returned leaves
                // it out, so the caller has to charge it. An alignment that arrives after `next`
                // costs infinity and can never be chosen.
                const double own = Buffer[j] - (next >= 0 ? GapCost(arrival, next) : 0.0);
                if (arrival < size && own > fit) {
                    fit = own;
                    best = {Buffer[j], arrival};
                }
            }
            return fit == -Inf ? Scored{-Inf, -1} : best;
        }
        const std::vector<double>& costs = dash ? timing.DashJitterCost : timing.DotJitterCost;
        const auto reach = static_cast<std::int32_t>(costs.size() / 2);
        // Each alignment spreads over all jitter offsets, so the buffer grows by one less than the
        // number of costs: one entry and five costs give five entries, and the element after that
        // has nine.
        Next.assign(Buffer.size() + costs.size() - 1, -Inf);
        for (std::size_t j = 0; j < Buffer.size(); ++j)
            for (std::size_t k = 0; k < costs.size(); ++k)
                Next[j + k] = std::max(Next[j + k], Buffer[j] - costs[k]);
        Buffer.swap(Next);
        // Entry 0 now stands for the earliest jittered start. From base 100 with length 10, space
        // 10 and reach 2 it is sample 118, and entry 2 is the nominal start at 120.
        base += length + space - reach;
    }
    return {-Inf, -1};
}

// Scores all symbols at a start on the first request and keeps them. The score depends on neither
// the place nor its prior, so every place and both passes of Read can share it. The reference
// points into Memo and holds only until Memo is next filled.
const FrameSearch::Scored& FrameSearch::Character(std::size_t symbol, std::int32_t start) {
    const std::size_t at = Index(start) * Symbols.size();
    if (Known[Index(start)] == 0) {
        for (std::size_t k = 0; k < Symbols.size(); ++k)
            Memo[at + k] = Key(Codes[k], start);
        Known[Index(start)] = 1;
    }
    return Memo[at + symbol];
}

// The score with which a character may start at each sample, after the arrivals before it: at no cost
// within the window after an arrival, after an odd gap or a long one at their costs.
void FrameSearch::Ready(const std::vector<double>& arrivals, std::vector<double>& ready,
                        std::vector<std::int32_t>& from) const {
    const FrameTiming& timing = *Timing;
    const auto size = static_cast<std::int32_t>(arrivals.size());
    // Scores fall from front to back, so the front is the best arrival in reach. An arrival that
    // is older and no better than a new one can never win again and is dropped, which keeps the
    // whole scan linear.
    std::deque<std::int32_t> window;                       // arrivals within the window, best first
    std::vector<std::int32_t> prefix(arrivals.size(), -1); // the best arrival up to each sample
    for (std::int32_t s = 0; s < size; ++s) {
        const std::int32_t earlier = s > 0 ? prefix[Index(s - 1)] : -1;
        prefix[Index(s)] = earlier >= 0 && arrivals[Index(earlier)] >= arrivals[Index(s)] ? earlier : s;
        while (!window.empty() && arrivals[Index(window.back())] <= arrivals[Index(s)])
            window.pop_back();
        window.push_back(s);
        // The current sample was just pushed, so the window cannot run empty here.
        while (window.front() < s - timing.WindowTicks)
            window.pop_front();
        double best = arrivals[Index(window.front())];
        std::int32_t origin = window.front();
        // With a window of 3 and s = 10, the window covers arrivals 7 to 10 and the odd gap those
        // up to 6. Arrivals far enough back for a long gap qualify under both rules, and the
        // cheaper outcome wins.
        const std::int32_t odd = s - timing.WindowTicks - 1;
        if (odd >= 0 && arrivals[Index(prefix[Index(odd)])] - timing.OddGapPenalty > best) {
            best = arrivals[Index(prefix[Index(odd)])] - timing.OddGapPenalty;
            origin = prefix[Index(odd)];
        }
        const std::int32_t long_ = s - timing.LongGapTicks;
        if (long_ >= 0 && arrivals[Index(prefix[Index(long_)])] - timing.LongGapPenalty > best) {
            best = arrivals[Index(prefix[Index(long_)])] - timing.LongGapPenalty;
            origin = prefix[Index(long_)];
        }
        ready[Index(s)] = best;
        // The origin is kept for tracing the path back; -1 marks a sample that no arrival reaches.
        from[Index(s)] = best > -Inf ? origin : -1;
    }
}

// The reverse of Ready: the best score onwards from an arrival at each sample, given the best score
// onwards from a start at each sample.
void FrameSearch::Before(const std::vector<double>& ready, std::vector<double>& arrivals) const {
    const FrameTiming& timing = *Timing;
    const auto size = static_cast<std::int32_t>(ready.size());
    // The extra last entry lets the scan read s + 1 at the final sample. Only scores are kept, no
    // origins, because the backward pass never traces a path.
    std::vector<double> suffix(ready.size() + 1, -Inf);
    for (std::int32_t s = size - 1; s >= 0; --s)
        suffix[Index(s)] = std::max(suffix[Index(s + 1)], ready[Index(s)]);
    std::deque<std::int32_t> window;
    for (std::int32_t a = size - 1; a >= 0; --a) {
        while (!window.empty() && ready[Index(window.back())] <= ready[Index(a)])
            window.pop_back();
        window.push_back(a);
        while (window.front() > a + timing.WindowTicks)
            window.pop_front();
        double best = ready[Index(window.front())];
        // The ranges mirror those of Ready exactly. If they differed, forward and backward scores
        // of the same path would not add up and the margins would be wrong.
        const std::int32_t odd = a + timing.WindowTicks + 1;
        if (odd < size)
            best = std::max(best, suffix[Index(odd)] - timing.OddGapPenalty);
        const std::int32_t long_ = a + timing.LongGapTicks;
        if (long_ < size)
            best = std::max(best, suffix[Index(long_)] - timing.LongGapPenalty);
        arrivals[Index(a)] = best;
    }
}

// Runs one forward pass over the places, traces the best path back, then runs a backward pass for
// the margins. When the anchor lies outside the evidence or no path reaches the closing character,
// the reading is returned without Found being set.
FrameReading FrameSearch::Read(const FrameEvidence& evidence, const FrameTiming& timing,
                               const PlaceChoices& places, char closing) {
    // Key, Ready, Before and GapCost read the evidence and timing through these pointers, so they
    // are set before anything else. They refer to the caller's objects and are meant for this call
    // only.
    Evidence = &evidence;
    Timing = &timing;
    const std::size_t size = evidence.Dot.size();
    FrameReading reading;
    if (size == 0 || evidence.Anchor < evidence.Origin ||
        evidence.Anchor - evidence.Origin >= static_cast<std::int64_t>(size))
        return reading;

    PlaceChoices choices = places;
    // The closing delimiter is searched as one more place with a single choice and no prior, so
    // the tables have one row more than the grammar has places.
    choices.push_back({{closing, 0.0}});
    Symbols.clear();
    for (const auto& place : choices)
        for (const auto& [c, prior] : place)
            if (Symbols.find(c) == std::string::npos)
                Symbols += c;
    // Codes runs parallel to Symbols; a symbol's position in one is its index in the other and in
    // each row of Memo.
    Codes.clear();
    for (const char c : Symbols)
        Codes.push_back(MorseCodeOf(c));
    Memo.assign(size * Symbols.size(), {-Inf, -1});
    Known.assign(size, 0);

    const std::size_t count = choices.size();
    std::vector<std::vector<double>> ready(count, std::vector<double>(size, -Inf));
    std::vector<std::vector<std::int32_t>> from(count, std::vector<std::int32_t>(size, -1));
    std::vector<std::vector<std::int32_t>> startOf(count, std::vector<std::int32_t>(size, -1));
    std::vector<std::vector<std::uint8_t>> symbolOf(count, std::vector<std::uint8_t>(size, 0));
    std::vector<double> arrivals(size, -Inf);
    // The anchor is the only arrival with a score, which forces every path to begin right after
    // the opening delimiter.
    arrivals[Index(static_cast<std::int32_t>(evidence.Anchor - evidence.Origin))] = 0.0;

    for (std::size_t p = 0; p < count; ++p) {
        // Takes the arrivals of the previous place, so it must run before they are cleared for
        // this one.
        Ready(arrivals, ready[p], from[p]);
        std::fill(arrivals.begin(), arrivals.end(), -Inf);
        for (std::size_t s = 0; s < size; ++s) {
            // With a free score of 100 at a sample, paths below 60 are dropped. Clearing the entry
            // in `ready` also keeps the backward pass off it, so both passes cover the same paths.
            if (ready[p][s] < evidence.Free[s] - Beam)
                ready[p][s] = -Inf;
            if (ready[p][s] == -Inf)
                continue;
            for (const auto& [c, prior] : choices[p]) {
                const std::size_t symbol = Symbols.find(c);
                const Scored& scored = Character(symbol, static_cast<std::int32_t>(s));
                if (scored.Arrival < 0)
                    continue;
                const double total = ready[p][s] + scored.Score + prior - timing.CharacterPenalty;
                if (total > arrivals[Index(scored.Arrival)]) {
                    arrivals[Index(scored.Arrival)] = total;
                    // startOf and symbolOf are indexed by arrival, while `from` is indexed by
                    // start; the trace back alternates between them.
                    startOf[p][Index(scored.Arrival)] = static_cast<std::int32_t>(s);
                    symbolOf[p][Index(scored.Arrival)] = static_cast<std::uint8_t>(symbol);
                }
            }
        }
    }
    // A later end takes in more of the audio and scores more: the frame ends where it stands best
    // against the free search.
    std::int32_t arrival = -1;
    // An end scoring 90 against a free 92 beats one scoring 110 against 115, since it is 2 behind
    // rather than 5.
    for (std::size_t a = 0; a < size; ++a)
        if (arrivals[a] > -Inf &&
            (arrival < 0 ||
             arrivals[a] - evidence.Free[a] > arrivals[Index(arrival)] - evidence.Free[Index(arrival)]))
            arrival = static_cast<std::int32_t>(a);
    if (arrival < 0)
        return reading;

    reading.Found = true;
    reading.Score = arrivals[Index(arrival)];
    reading.Arrival = evidence.Origin + arrival;
    reading.Deficit = evidence.Free[Index(arrival)] - reading.Score;
    reading.Text.assign(count, ' ');
    reading.Starts.assign(count, 0);
    // From the last place to the first: the arrival gives the character and its start, and the
    // start gives the arrival of the place before.
    for (std::size_t p = count; p-- > 0;) {
        const std::int32_t start = startOf[p][Index(arrival)];
        reading.Text[p] = Symbols[symbolOf[p][Index(arrival)]];
        reading.Starts[p] = evidence.Origin + start;
        arrival = from[p][Index(start)];
    }

    // Backwards: the best score onwards from each arrival, and each place's best other character.
    reading.Margins.assign(count - 1, 0.0);
    // After the closing delimiter the frame is complete; an end counts as the forward pass chose it.
    std::vector<double> onwards(size);
    // Charging the free score at the end puts every complete path on the scale of the negated
    // deficit, whatever sample it ends on.
    for (std::size_t a = 0; a < size; ++a)
        onwards[a] = -evidence.Free[a];
    std::vector<double> fromStart(size, -Inf);
    for (std::size_t p = count; p-- > 0;) {
        double other = -Inf;
        for (std::size_t s = 0; s < size; ++s) {
            fromStart[s] = -Inf;
            if (ready[p][s] == -Inf)
                continue;
            for (const auto& [c, prior] : choices[p]) {
                // The forward pass already scored every start that is still open, so this only
                // looks up stored results.
                const Scored& scored = Character(Symbols.find(c), static_cast<std::int32_t>(s));
                if (scored.Arrival < 0)
                    continue;
                const double rest =
                    scored.Score + prior - timing.CharacterPenalty + onwards[Index(scored.Arrival)];
                fromStart[s] = std::max(fromStart[s], rest);
                // Joins the best way to this start with the best way onwards, giving the best
                // whole frame with another character here. The same character at another timing is
                // no rival.
                if (c != reading.Text[p])
                    other = std::max(other, ready[p][s] + rest);
            }
        }
        // With a deficit of 3 and the best rival at -7, the margin is -3 + 7 = 4. A place without
        // any surviving rival gets an infinite margin, and the closing delimiter gets none.
        if (p + 1 < count)
            reading.Margins[p] = other == -Inf ? Inf : -reading.Deficit - other;
        // Turns the scores from this place's starts into scores from the previous place's
        // arrivals, ready for the next round.
        Before(fromStart, onwards);
    }
    return reading;
}

// The cost of starting a character at `start` after one that arrived at `arrival`.
double FrameSearch::GapCost(std::int32_t arrival, std::int32_t start) const {
    const FrameTiming& timing = *Timing;
    // For an arrival at 100, a window of 5 and a long gap of 40, starts at 100 to 105 are free,
    // 106 to 139 pay the odd gap and 140 onwards the long one.
    if (start < arrival)
        return Inf;
    if (start <= arrival + timing.WindowTicks)
        return 0.0;
    return start >= arrival + timing.LongGapTicks ? timing.LongGapPenalty : timing.OddGapPenalty;
}

// Decides the places one after another, each near its given start, instead of searching all paths.
// A choice once made is not revisited, and its arrival bounds the next place. `starts` needs one
// entry per place plus one for the closing delimiter.
FrameReading FrameSearch::ReadAlong(const FrameEvidence& evidence, const FrameTiming& timing,
                                    const PlaceChoices& places, const std::vector<std::int64_t>& starts,
                                    char closing) {
    Evidence = &evidence;
    Timing = &timing;
    FrameReading reading;
    const auto size = static_cast<std::int32_t>(evidence.Dot.size());
    if (starts.size() != places.size() + 1 || size == 0)
        return reading;
    PlaceChoices choices = places;
    choices.push_back({{closing, 0.0}});
    // A quarter of a dot either way, but at least 2 samples: dots of 40 samples allow 10, dots of
    // 6 still allow 2.
    const std::int32_t shift = std::max(2, timing.DotTicks / 4);
    auto arrival = static_cast<std::int32_t>(evidence.Anchor - evidence.Origin);
    reading.Text.assign(choices.size(), ' ');
    reading.Margins.assign(places.size(), 0.0);
    reading.Starts.assign(choices.size(), 0);
    for (std::size_t p = 0; p < choices.size(); ++p) {
        const auto nominal = static_cast<std::int32_t>(starts[p] - evidence.Origin);
        const std::int32_t next =
            p + 1 < choices.size() ? static_cast<std::int32_t>(starts[p + 1] - evidence.Origin) : -1;
        double best = -Inf, second = -Inf;
        Scored chosen{-Inf, -1};
        std::int32_t chosenStart = -1;
        for (const auto& [c, prior] : choices[p]) {
            const std::string_view code = MorseCodeOf(c);
            double own = -Inf;
            Scored ownScored{-Inf, -1};
            std::int32_t ownStart = -1;
            // Starts before the previous character's arrival are left out, so characters never
            // overlap, and the bounds keep the range inside the evidence.
            for (std::int32_t start = std::max({nominal - shift, arrival, std::int32_t{0}});
                 start <= std::min(nominal + shift, size - 1); ++start) {
                const Scored scored = Key(code, start, next);
                if (scored.Arrival < 0)
                    continue;
                const double total = scored.Score + prior - timing.CharacterPenalty -
                                     GapCost(arrival, start) -
                                     (next >= 0 ? GapCost(scored.Arrival, next) : 0.0);
                if (total > own) {
                    own = total;
                    ownScored = scored;
                    ownStart = start;
                }
            }
            // The former best becomes the runner-up. On a tie the first character stays and the
            // other equals it as runner-up, so the margin is 0.
            if (own > best) {
                second = best;
                best = own;
                chosen = ownScored;
                chosenStart = ownStart;
                reading.Text[p] = c;
            } else {
                second = std::max(second, own);
            }
        }
        // One place that no character can fill fails the whole reading; a fresh result is returned
        // so that no half-filled text gets out.
        if (best == -Inf)
            return FrameReading{};
        // A place with a single possible character has no runner-up, and its margin comes out
        // infinite.
        if (p < places.size())
            reading.Margins[p] = best - second;
        reading.Starts[p] = evidence.Origin + chosenStart;
        reading.Score += best;
        arrival = chosen.Arrival;
    }
    reading.Found = true;
    reading.Arrival = evidence.Origin + arrival;
    reading.Deficit = evidence.Free[Index(arrival)] - reading.Score;
    return reading;
}
