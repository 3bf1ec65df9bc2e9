// The sequence decoder. Every baseband sample is a possible start of a character; for each start, every
// dot-dash pattern of up to six elements is scored by the log-likelihood ratios of its key-down elements
// (each element integrated over its whole length: the matched filter), and a Viterbi-like recursion keeps
// the best sequence of characters and gaps. Decisions are taken a fixed time late, when the best
// sequences have long agreed. Patterns outside the Morse table compete too, so that a garbled character
// is absorbed without output instead of turning into its nearest neighbour.
#include "decoder/audio/MorseSequenceDecoder.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t RingSize = 1 << 15;  // baseband samples kept: over a minute at 500 per second
constexpr std::int64_t RingMask = RingSize - 1;
constexpr std::int64_t ReachLimit = RingSize / 2; // no arrival, decision or look back spans more
constexpr int MaxElements = 6;
constexpr double MinWpm = 8.0;
constexpr double MaxWpm = 45.0;
constexpr double CharacterGapUnits = 3.0;
constexpr double GapToleranceUnits = 0.5; // a character may follow its predecessor a little early
constexpr double WordGapUnits = 5.0;      // between the character gap (3) and the word gap (7)
constexpr double DecisionDelayUnits = 30.0;
constexpr double CharacterPenalty = 3.0;  // log prior against a character, in nats: keeps noise quiet
constexpr double UnknownPenalty = 3.0;    // further against a pattern outside the table
constexpr double MinHysteresis = 1.0;     // of the first-pass key decision, in nats
constexpr double HysteresisShare = 0.3;   // ...and as a share of a dot's signal-to-noise ratio
constexpr double NoiseFloorShare = 1e-3;  // noise never counts as lower than this share of the signal
constexpr std::size_t SpeedRuns = 32;     // key-down and key-up runs the speed estimate looks at
constexpr double AmplitudeWeight = 0.05;  // of each decided element in the amplitude estimate
constexpr double RunWeight = 0.2;         // of each first-pass key-down run in its amplitude estimate
constexpr double SpeedWeight = 0.1;       // of each decided character spacing in the speed estimate
constexpr double SpectralFallbackSeconds = 10.0;
constexpr double Inf = std::numeric_limits<double>::infinity();

// log(I0(x)), the modified Bessel function of order zero (Abramowitz and Stegun 9.8.1 and 9.8.2).
double LogI0(double x) {
    if (x < 3.75) {
        double t = x / 3.75;
        t *= t;
        return std::log(
            1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

struct Pattern {
    int Parent = -1;       // the pattern without its last element
    bool Dash = false;     // the last element
    int OffsetUnits = 0;   // where the last element starts
    int DurationUnits = 0; // from the first element's start to the last element's end
    char Character = '\0'; // '\0': not in the table
    int OffsetTicks = 0;
    int ArrivalTicks = 0;  // when the next character may start
    double Penalty = 0.0;
};

// Every dot-dash pattern of up to MaxElements elements, each after its parent.
std::vector<Pattern> AllPatterns() {
    std::vector<Pattern> patterns;
    std::vector<std::string> codes;
    auto add = [&](int parent, bool dash) {
        Pattern p;
        p.Parent = parent;
        p.Dash = dash;
        const auto at = static_cast<std::size_t>(parent);
        p.OffsetUnits = parent >= 0 ? patterns[at].DurationUnits + 1 : 0;
        p.DurationUnits = p.OffsetUnits + (dash ? 3 : 1);
        std::string code = (parent >= 0 ? codes[at] : std::string()) + (dash ? '-' : '.');
        p.Character = CharacterOfMorse(code);
        p.Penalty = CharacterPenalty + (p.Character == '\0' ? UnknownPenalty : 0.0);
        patterns.push_back(p);
        codes.push_back(std::move(code));
    };
    add(-1, false);
    add(-1, true);
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (codes[i].size() < MaxElements) {
            add(static_cast<int>(i), false);
            add(static_cast<int>(i), true);
        }
    return patterns;
}

// A robust dot length from recent key-down runs (1 or 3 dots) and key-up runs (1, 3 or 7 dots): the
// length that explains most runs, each run's misfit capped so that noise fragments cannot drag it.
double EstimateDot(const std::deque<std::pair<bool, double>>& runs, double low, double high) {
    // Units a run may have, with a small cost for the rarer ones: without it, dots and letter gaps
    // alone read as well as dashes and word gaps at a third of the speed.
    struct Fit {
        double LogUnits;
        double Cost;
    };
    static const std::array<Fit, 2> MarkFits{{{0.0, 0.0}, {std::log(3.0), 0.05}}};
    static const std::array<Fit, 3> SpaceFits{{{0.0, 0.0}, {std::log(3.0), 0.05}, {std::log(7.0), 0.15}}};
    auto fits = [](bool mark) { return mark ? std::span<const Fit>(MarkFits) : std::span<const Fit>(SpaceFits); };
    constexpr double Cap = 0.4;
    auto misfit = [&](double logDot) {
        double total = 0.0;
        for (const auto& [mark, length] : runs) {
            double best = Cap;
            const double logLength = std::log(length);
            for (const Fit& fit : fits(mark))
                best = std::min(best, std::abs(logLength - fit.LogUnits - logDot) + fit.Cost);
            total += best;
        }
        return total;
    };
    double bestLog = std::log(std::sqrt(low * high));
    double bestMisfit = Inf;
    for (const auto& [mark, length] : runs)
        for (const Fit& fit : fits(mark)) {
            const double candidate = std::log(length) - fit.LogUnits;
            if (candidate < std::log(low) || candidate > std::log(high))
                continue;
            const double m = misfit(candidate);
            if (m < bestMisfit) {
                bestMisfit = m;
                bestLog = candidate;
            }
        }
    // Refine: the mean log length of the runs that fit well.
    double sum = 0.0;
    int count = 0;
    for (const auto& [mark, length] : runs)
        for (const Fit& fit : fits(mark)) {
            const double residual = std::log(length) - fit.LogUnits - bestLog;
            if (std::abs(residual) < 0.2) {
                sum += residual;
                ++count;
                break;
            }
        }
    return std::exp(bestLog + (count > 0 ? sum / count : 0.0));
}

} // namespace

struct MorseSequenceDecoder::Impl {
    double Rate;
    double MinDot;
    double MaxDot;
    double Dot;        // ticks (baseband samples) per dot
    double TableDot = 0.0;
    int DotTicks = 1;
    int DashTicks = 3;
    int MaxOffsetTicks = 0;
    std::vector<Pattern> Patterns = AllPatterns();
    std::vector<double> Sums;

    std::int64_t Count = 0;   // baseband samples pushed
    std::int64_t NextL = 0;   // next sample to get element metrics
    std::int64_t NextS = 0;   // next start to run the recursion for
    std::vector<double> SumRe, SumIm; // prefix sums: entry k is the sum of samples 0..k-1
    std::vector<double> Noise;
    std::vector<std::uint8_t> Present;
    std::vector<double> DotMetric, DashMetric;
    std::vector<double> Best, Candidate;
    std::vector<std::int64_t> BestArrival, CandidateStart;
    std::vector<std::int16_t> CandidatePattern;

    double Amplitude2 = 0.0;
    std::int64_t LastDecidedElement = -(1LL << 40);
    bool WasPresent = false;

    bool KeyDown = false;
    double RunPeak = 0.0;
    double RunAmplitude2 = 0.0;
    int RunCount = 0;
    std::int64_t RunStart = 0;
    int NewRuns = 0;
    std::deque<std::pair<bool, double>> Runs;
    double DecidedDot = 0.0;
    int Disagreements = 0;

    std::int64_t LastArrival = -1;
    std::int64_t LastStart = -1;
    std::int64_t LastEnd = -1;
    int LastUnits = 0;
    bool LastWasCharacter = false;
    std::string Output;
    bool Printed = false; // a character was given out: a word gap may follow

    explicit Impl(double rate)
        : Rate(rate), MinDot(0.9 * ::DotSeconds(MaxWpm) * rate), MaxDot(1.1 * ::DotSeconds(MinWpm) * rate),
          Dot(::DotSeconds(20.0) * rate), Sums(Patterns.size()), SumRe(RingSize), SumIm(RingSize),
          Noise(RingSize), Present(RingSize), DotMetric(RingSize), DashMetric(RingSize), Best(RingSize),
          Candidate(RingSize, -Inf), BestArrival(RingSize, -1), CandidateStart(RingSize),
          CandidatePattern(RingSize) {
        UpdateTables();
    }

    static std::size_t At(std::int64_t tick) { return static_cast<std::size_t>(tick & RingMask); }

    void UpdateTables() {
        TableDot = Dot;
        DotTicks = std::max(1, static_cast<int>(std::lround(Dot)));
        DashTicks = std::max(3, static_cast<int>(std::lround(3.0 * Dot)));
        MaxOffsetTicks = 0;
        for (Pattern& p : Patterns) {
            p.OffsetTicks = static_cast<int>(std::lround(p.OffsetUnits * Dot));
            p.ArrivalTicks = static_cast<int>(
                std::lround((p.DurationUnits + CharacterGapUnits - GapToleranceUnits) * Dot));
            MaxOffsetTicks = std::max(MaxOffsetTicks, p.OffsetTicks);
        }
    }

    void SetDot(double dot) {
        Dot = std::clamp(dot, MinDot, MaxDot);
        if (std::abs(Dot - TableDot) > 0.005 * TableDot)
            UpdateTables();
    }

    std::complex<double> Integral(std::int64_t from, std::int64_t to) const {
        return {SumRe[At(to)] - SumRe[At(from)], SumIm[At(to)] - SumIm[At(from)]};
    }

    // Log-likelihood ratio of key-down over key-up for the element [from, from + length).
    double ElementMetric(std::int64_t from, int length) const {
        const double amplitude2 = Amplitude2;
        const double noise = std::max({Noise[At(from)], NoiseFloorShare * amplitude2, 1e-30});
        const double z = std::abs(Integral(from, from + length));
        return LogI0(2.0 * std::sqrt(amplitude2) * z / noise) - length * amplitude2 / noise;
    }

    void ComputeMetrics(std::int64_t t) {
        DotMetric[At(t)] = ElementMetric(t, DotTicks);
        DashMetric[At(t)] = ElementMetric(t, DashTicks);
        FirstPass(t, DotMetric[At(t)]);
    }

    // A plain key decision with hysteresis. Its run lengths feed the speed estimate, and the peaks of
    // its key-down runs the amplitude estimate until decided characters take over.
    void FirstPass(std::int64_t t, double metric) {
        if (!Present[At(t)]) {
            Runs.clear();
            RunStart = t;
            return;
        }
        if (KeyDown)
            RunPeak = std::max(RunPeak, std::norm(Integral(t, t + DotTicks)));
        // The hysteresis grows with the signal-to-noise ratio of a dot, so that noise cannot split runs.
        const double dotSnr = DotTicks * Amplitude2 / std::max(Noise[At(t)], 1e-30);
        const double hysteresis = std::max(MinHysteresis, HysteresisShare * dotSnr);
        const bool down = metric > hysteresis ? true : (metric < -hysteresis ? false : KeyDown);
        if (down == KeyDown)
            return;
        const double length = static_cast<double>(t - RunStart);
        RunStart = t;
        KeyDown = down;
        if (!down && length >= 0.5 * Dot)
            LearnRunAmplitude(t);
        RunPeak = 0.0;
        if (down && length > 9.0 * Dot)
            return; // a long pause says nothing about the speed
        Runs.emplace_back(!down, length);
        if (Runs.size() > SpeedRuns)
            Runs.pop_front();
        if (++NewRuns >= 2 && Runs.size() >= 8) {
            NewRuns = 0;
            FollowSpeed(EstimateDot(Runs, MinDot, MaxDot));
        }
    }

    void LearnRunAmplitude(std::int64_t t) {
        const double estimate = (RunPeak - DotTicks * Noise[At(t)]) / (static_cast<double>(DotTicks) * DotTicks);
        if (estimate <= 0.0)
            return;
        RunAmplitude2 = RunCount == 0 ? estimate : RunAmplitude2 + RunWeight * (estimate - RunAmplitude2);
        ++RunCount;
    }

    // The decided characters' spacing measures the dot finely; the first pass notices a new speed.
    void FollowSpeed(double firstPassDot) {
        if (DecidedDot > 0.0 && std::abs(firstPassDot / DecidedDot - 1.0) < 0.2) {
            Disagreements = 0;
            SetDot(DecidedDot);
            return;
        }
        if (DecidedDot > 0.0 && ++Disagreements < 3)
            return;
        Disagreements = 0;
        DecidedDot = 0.0;
        SetDot(firstPassDot);
    }

    void Recurse(std::int64_t s) {
        const std::size_t here = At(s);
        double best = s > 0 ? Best[At(s - 1)] : 0.0;
        std::int64_t arrival = s > 0 ? BestArrival[At(s - 1)] : -1;
        if (Candidate[here] > best) {
            best = Candidate[here];
            arrival = s;
        }
        Best[here] = best;
        BestArrival[here] = arrival;
        Candidate[At(s + ReachLimit)] = -Inf; // the slot's next use lies that far ahead

        for (std::size_t i = 0; i < Patterns.size(); ++i) {
            const Pattern& p = Patterns[i];
            const std::size_t at = At(s + p.OffsetTicks);
            Sums[i] = (p.Parent >= 0 ? Sums[static_cast<std::size_t>(p.Parent)] : 0.0) +
                      (p.Dash ? DashMetric[at] : DotMetric[at]);
            const double total = best + Sums[i] - p.Penalty;
            const std::size_t to = At(s + p.ArrivalTicks);
            if (total > Candidate[to]) {
                Candidate[to] = total;
                CandidatePattern[to] = static_cast<std::int16_t>(i);
                CandidateStart[to] = s;
            }
        }
    }

    // Follows the best sequence back from the newest start and decides the characters that lie
    // at least `delay` samples back.
    void Decide(std::int64_t delay) {
        const std::int64_t newest = NextS - 1;
        if (newest < 0)
            return;
        std::vector<std::int64_t> arrivals;
        for (std::int64_t arrival = BestArrival[At(newest)];
             arrival > LastArrival && arrival > newest - ReachLimit;
             arrival = BestArrival[At(CandidateStart[At(arrival)])]) {
            arrivals.push_back(arrival);
        }
        for (auto it = arrivals.rbegin(); it != arrivals.rend() && *it <= newest - delay; ++it)
            Accept(*it);
    }

    void Accept(std::int64_t arrival) {
        const std::int64_t start = CandidateStart[At(arrival)];
        const Pattern& p = Patterns[static_cast<std::size_t>(CandidatePattern[At(arrival)])];
        const bool wordGap = LastEnd >= 0 && static_cast<double>(start - LastEnd) >= WordGapUnits * Dot;
        if (Present[At(start)] && p.Character != '\0') {
            if (wordGap && Printed)
                Output += ' ';
            Output += p.Character;
            Printed = true;
            LearnAmplitude(start, p);
            if (LastWasCharacter && !wordGap)
                LearnSpeed(static_cast<double>(start - LastStart) / (LastUnits + CharacterGapUnits));
        }
        LastWasCharacter = p.Character != '\0';
        LastArrival = arrival;
        LastStart = start;
        LastUnits = p.DurationUnits;
        LastEnd = start + static_cast<std::int64_t>(std::lround(p.DurationUnits * Dot));
    }

    void LearnAmplitude(std::int64_t start, const Pattern& pattern) {
        for (const Pattern* p = &pattern;; p = &Patterns[static_cast<std::size_t>(p->Parent)]) {
            const int length = p->Dash ? DashTicks : DotTicks;
            const std::int64_t from = start + p->OffsetTicks;
            const double energy = std::norm(Integral(from, from + length));
            const double estimate = std::max(0.0, (energy - length * Noise[At(from)]) / (static_cast<double>(length) * length));
            Amplitude2 += AmplitudeWeight * (estimate - Amplitude2);
            if (p->Parent < 0)
                break;
        }
        LastDecidedElement = Count;
    }

    void LearnSpeed(double measured) {
        if (measured < MinDot || measured > MaxDot)
            return;
        DecidedDot = DecidedDot > 0.0 ? DecidedDot + SpeedWeight * (measured - DecidedDot) : measured;
    }

    void TakeContext(const BasebandContext& context) {
        const bool stale = static_cast<double>(Count - LastDecidedElement) > SpectralFallbackSeconds * Rate;
        if (!context.SignalPresent || !WasPresent) {
            RunCount = 0;
            Amplitude2 = context.SpectralAmplitude * context.SpectralAmplitude;
        } else if (stale && RunCount >= 3) {
            // Until decided characters measure it, the first pass's key-down peaks have to do.
            Amplitude2 = RunAmplitude2;
        }
        WasPresent = context.SignalPresent;
        Noise[At(Count)] = context.NoiseVariance;
        Present[At(Count)] = context.SignalPresent ? 1 : 0;
    }

    void Push(std::complex<double> sample, const BasebandContext& context) {
        TakeContext(context);
        const std::size_t here = At(Count);
        SumRe[At(Count + 1)] = SumRe[here] + sample.real();
        SumIm[At(Count + 1)] = SumIm[here] + sample.imag();
        ++Count;
        while (NextL + DashTicks <= Count)
            ComputeMetrics(NextL++);
        while (NextS + MaxOffsetTicks < NextL)
            Recurse(NextS++);
        Decide(static_cast<std::int64_t>(DecisionDelayUnits * Dot));
    }
};

MorseSequenceDecoder::MorseSequenceDecoder(double sampleRate) : Self(std::make_unique<Impl>(sampleRate)) {}

MorseSequenceDecoder::~MorseSequenceDecoder() = default;

void MorseSequenceDecoder::Push(std::complex<double> sample, const BasebandContext& context) {
    Self->Push(sample, context);
}

void MorseSequenceDecoder::Finish() {
    Impl& s = *Self;
    BasebandContext quiet;
    quiet.NoiseVariance = s.Noise[Impl::At(s.Count - 1)];
    quiet.SpectralAmplitude = std::sqrt(s.Amplitude2);
    quiet.SignalPresent = s.WasPresent;
    // Silence after the end lets the recursion reach every character that the recording holds.
    const std::int64_t tail = s.MaxOffsetTicks + 2LL * s.DashTicks + 4LL * s.DotTicks;
    for (std::int64_t i = 0; i < tail; ++i)
        s.Push({0.0, 0.0}, quiet);
    s.Decide(0);
}

std::string MorseSequenceDecoder::TakeCharacters() {
    std::string taken;
    taken.swap(Self->Output);
    return taken;
}

double MorseSequenceDecoder::DotSeconds() const { return Self->Dot / Self->Rate; }

double MorseSequenceDecoder::Amplitude() const { return std::sqrt(Self->Amplitude2); }
