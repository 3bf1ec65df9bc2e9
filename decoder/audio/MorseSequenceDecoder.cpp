// The sequence decoder: a Viterbi search over sequences of Morse characters and gaps. Every baseband
// sample may start an element; an element is scored by the log-likelihood ratio of key-down over key-up,
// integrated over its whole length (the matched filter). A character is walked element by element
// through the tree of the table's codes, each element one dot after its predecessor give or take a
// sample, so that timing errors do not add up along a long character. The best sequence ready for a new
// character is kept for every sample, and characters are decided a fixed time late, when the best
// sequences have long agreed. Patterns outside the table are walked alike at a further cost: a garbled
// character is absorbed without output instead of turning into its nearest neighbour.
#include "decoder/audio/MorseSequenceDecoder.h"

#include "decoder/MorseCode.h"
#include "decoder/audio/DecoderStages.h"
#include "decoder/audio/MorseModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int64_t RingSize = 1 << 15; // baseband samples kept: over a minute at 500 per second
constexpr std::int64_t RingMask = RingSize - 1;
constexpr std::int64_t ReachLimit = RingSize / 2; // no arrival, decision or look back spans more
constexpr std::int64_t StepRing = 1024;           // reach of one element and its gap, at the slowest speed
constexpr double MinWpm = 8.0;
constexpr double MaxWpm = 45.0;
constexpr double CharacterGapUnits = 3.0;
constexpr double GapToleranceUnits = 0.5; // a character may follow its predecessor a little early
constexpr double WordGapUnits = 5.0;      // between the character gap (3) and the word gap (7)
// A keyer spaces the characters of a word evenly: a gap up to a word gap would mean a lost element,
// and a word gap or a pause costs about what its rarity says.
constexpr double OddGapPenalty = 6.0;
constexpr double LongGapPenalty = 2.0;
constexpr double LongGapUnits = 6.5; // from a character's end
constexpr double DecisionDelayUnits = 30.0;
constexpr std::int64_t DecisionInterval = 8; // samples between looks at the best sequence
constexpr double CharacterPenalty = 3.0;     // log prior against a character, in nats: keeps noise quiet
constexpr double UnknownPenalty = 10.0;
// What the sonde sends: hexadecimal and decimal digits, the punctuation of its frames and the letters
// of its configuration strings. Other characters decode too, but need a little more evidence.
constexpr std::string_view SondeAlphabet = "0123456789ABCDEFNPRTUV_/:,-+.";
constexpr double ForeignPenalty = 8.0;      // further against a pattern outside the table
constexpr double MaxUnknownUnits = 40.0;    // longer patterns outside the table end there (noise runs on)
constexpr double Beam = 60.0;               // nats behind the best sequence at which a character is dropped
constexpr double JitterPenalty = 0.5;       // against an element a sample early or late
constexpr double JitterSlope = 2.0;         // ...and further per dot of offset
constexpr double MaxJitterShare = 0.3;      // the furthest offset, as a share of the element before
constexpr double JitterGain = 1.5;          // ...grows this much with the runs' mean deviation in dots...
constexpr double SteadySpread = 0.06;       // ...beyond the deviation of steady keying
constexpr double MinDotSnrForJitter = 40.0; // ...while a dot's energy stands this far over the noise
constexpr double DashRatioWeight = 0.3;     // of each first-pass measure of the dash ratio
constexpr double MinHysteresis = 1.0;       // of the first-pass key decision, in nats
constexpr double HysteresisShare = 0.4;     // ...and as a share of its window's signal-to-noise ratio
constexpr double FirstPassShare = 0.5;      // the first pass integrates over this share of a dot
constexpr double FragmentShare = 0.35;      // a first-pass run shorter than this share of a dot is noise
constexpr double LevelSeconds = 0.5; // the key-down level near an element is taken from this far around
constexpr double LevelPrior = 0.5;   // ...with the long average counting as this many dots of key-down
constexpr double EnvelopeSeconds = 0.3;
constexpr double MinWindowSnr = 4.0; // the first pass's level sinks by 1/e in this time
constexpr double FadingRange = 3.0;  // an element's amplitude may lie this factor either side of its level
constexpr double PhaseSeconds = 0.5;
constexpr double PhaseWander = 0.03;
constexpr double FadingWander =
    0.1; // ...and further in a fade (scattered paths turn the phase)  // variance, in rad^2, of the tone's
         // phase across that time     // the tone's phase near an element is taken from this far around
constexpr double TurnWeight = 0.002;     // of each sample's phase-turn measure: about two seconds
constexpr double NoiseFloorShare = 1e-3; // noise never counts as lower than this share of the signal
constexpr std::size_t SpeedRuns = 32;    // key-down and key-up runs the speed estimate looks at
constexpr double AmplitudeWeight = 0.1;  // of each decided element in the amplitude estimate
constexpr double RunWeight = 0.2;        // of each first-pass key-down run in its amplitude estimate
constexpr double SpeedWeight = 0.1;      // of each decided character's timing in the speed estimate
constexpr double FirstPassWeight = 0.2;  // of each first-pass speed estimate in their average
constexpr double SpeedChange = 0.25;     // a first-pass estimate this far off the average is a new speed
constexpr double SpeedAgreement = 0.12;  // decided characters' timing counts this close to the first pass
constexpr double SpectralFallbackSeconds = 10.0; // after this long without decided characters, the
constexpr int CalibrationRuns = 3; // ...first pass measures the amplitude, first from this many key-down runs
constexpr std::size_t AcquisitionRuns = 16; // runs the first pass measures before characters are read
constexpr double SettledSpread = 1.06;      // the latest estimates of a settled speed lie this close
constexpr double AcquisitionSeconds = 10.0; // ...but no longer than this is waited for
constexpr double SearchRange = 1.15;        // a new signal's speed is searched this far around the measure
constexpr double SearchStep = 1.02;         // ...in steps of this factor
constexpr double BacklogSeconds = 3.0;      // the recursion's lag while the squelch is closed
constexpr double ForgetSeconds = 20.0;      // a signal gone this long is forgotten
constexpr int Root = CodeTreeRoot;
constexpr std::int16_t Unknown = -1; // the pattern of an arrival outside the table
constexpr double Inf = std::numeric_limits<double>::infinity();

} // namespace

struct MorseSequenceDecoder::Impl {
    double Rate;
    double MinDot;
    double MaxDot;
    double Dot; // baseband samples per dot
    int DotTicks = 1;
    int DashTicks = 3;
    int ProbeTicks = 1;      // the first pass's window
    int GapTicks = 1;        // from a character's end to the earliest next start
    std::int64_t PhaseTicks; // the phase of an element is taken from this far either side
    CodeTree Tree{SondeAlphabet, -ForeignPenalty};

    std::int64_t Count = 0;           // baseband samples pushed
    std::int64_t NextL = 0;           // the next sample for the first pass
    std::int64_t NextS = 0;           // the next sample to run the recursion for
    std::vector<double> SumRe, SumIm; // prefix sums: entry k is the sum of samples 0..k-1
    std::vector<double> Noise;
    std::vector<std::uint8_t> Present;
    std::vector<double> DotMetric, DashMetric;
    // The best score of a sequence ready for a new character at each sample, and the arrivals of
    // characters (with where they start and end) that may improve it.
    std::vector<double> Best, Candidate;
    std::vector<std::int64_t> BestArrival;
    // The score with which a character may start at each sample, after a character gap or a longer
    // one, and the arrival it follows.
    std::vector<double> Ready;
    std::vector<std::int64_t> ReadyArrival;
    std::vector<std::int64_t> CandidateStart, CandidateEnd;
    std::vector<std::int16_t> CandidatePattern;
    // Within a character: the best score of reaching each node with the next element due at a sample
    // (StepRing samples of one entry per node, the last entry for patterns outside the table).
    std::vector<double> Within;
    std::vector<std::int64_t> WithinStart;

    double Amplitude2 = 0.0;
    // The key-down level of the first pass's runs near each time: a fading signal is judged against
    // its own level of the moment, not against its average.
    struct Level {
        std::int64_t Centre;
        double Amplitude2;
        double Weight;
    };
    std::deque<Level> Levels;
    std::int64_t LevelTicks = 0;
    FadingMeter Fades;
    double Envelope2 = 0.0;
    double DashRatio = 3.0;
    double JitterShare = 0.0; // the timing tolerance of an element, as a share of its length
    int JitterTicks = 1;
    int DashJitterTicks = 1;
    std::vector<double> JitterCost, DashJitterCost;
    double EnvelopeDecay = 1.0; // per sample
    std::complex<double> Turn;  // the averaged phase turn of the tone over PhaseTicks
    std::int64_t LastDecidedElement = -(1LL << 40);
    bool WasPresent = false;
    bool Acquired = false; // the speed and amplitude of the present signal are measured
    bool Searched = false; // ...and the recursion has chosen the speed that explains it best
    std::int64_t LastPresent = -(1LL << 40);
    EvidenceGate Gate;

    bool KeyDown = false;
    std::vector<double> RunEnergy; // of the first-pass windows along the current key-down run
    double RunAmplitude2 = 0.0;
    int RunCount = 0;
    std::int64_t RunStart = 0;
    int NewRuns = 0;
    double Fragment = 0.0;          // length of the noise fragments since the last run
    std::array<double, 3> Recent{}; // the latest first-pass speed estimates
    std::deque<std::pair<bool, double>> Runs;
    double DecidedDot = 0.0;
    double FirstPassDot = 0.0;
    int Outliers = 0;      // first-pass estimates in a row far off their average
    int Disagreements = 0; // ...and in a row off the decided characters' timing

    std::int64_t LastArrival = -1;
    std::int64_t LastStart = -1;
    std::int64_t LastEnd = -1;
    double LastUnits = 0.0;
    bool LastWasCharacter = false;
    std::string Output;
    std::vector<std::int64_t> Arrivals; // the best sequence's recent arrivals, newest first
    bool Printed = false;               // a character was given out: a word gap may follow

    explicit Impl(double rate)
        : Rate(rate), MinDot(0.9 * ::DotSeconds(MaxWpm) * rate), MaxDot(1.1 * ::DotSeconds(MinWpm) * rate),
          Dot(::DotSeconds(20.0) * rate), PhaseTicks(static_cast<std::int64_t>(PhaseSeconds * rate)),
          SumRe(RingSize), SumIm(RingSize), Noise(RingSize), Present(RingSize), DotMetric(RingSize),
          DashMetric(RingSize), Best(RingSize), Candidate(RingSize, -Inf), BestArrival(RingSize, -1),
          Ready(RingSize), ReadyArrival(RingSize, -1), CandidateStart(RingSize), CandidateEnd(RingSize),
          CandidatePattern(RingSize), Within((Tree.Nodes.size() + 1) * StepRing, -Inf),
          WithinStart((Tree.Nodes.size() + 1) * StepRing) {
        LevelTicks = static_cast<std::int64_t>(LevelSeconds * rate);
        EnvelopeDecay = std::exp(-1.0 / (EnvelopeSeconds * rate));
        SetDot(Dot);
    }

    // The key-down level near t: the runs within LevelTicks, nearer ones weighing more, and the long
    // average as a prior that holds where no run was seen (a deep fade: nothing there reads as keyed).
    double LevelNear(std::int64_t t) const {
        const double prior = LevelPrior * Dot;
        double sum = prior * Amplitude2;
        double weight = prior;
        if (Fades.Share() <= 0.0)
            return Amplitude2;
        for (const Level& level : Levels) {
            const auto distance = static_cast<double>(std::abs(level.Centre - t));
            if (distance >= static_cast<double>(LevelTicks))
                continue;
            const double w =
                Fades.Share() * level.Weight * (1.0 - distance / static_cast<double>(LevelTicks));
            sum += w * level.Amplitude2;
            weight += w;
        }
        return sum / weight;
    }

    // Noise alone spreads a level estimate a^2 from windows of L samples with noise variance s^2 by
    // 2 a^2 s^2 / L + s^4 / L^2.
    void JudgeFading(double estimate, double length, double noise) {
        const double a2 = std::max(Amplitude2, estimate);
        Fades.Add(estimate, 2.0 * a2 * noise / length + noise * noise / (length * length));
    }

    // The first pass's own view of the key-down level: it rises at once with the signal and sinks
    // within a fraction of a second, so that the first pass still finds the keying in a fade, where
    // the long average would call everything key-up.
    void FollowEnvelope(double energy, std::int64_t t) {
        const double estimate =
            (energy - ProbeTicks * Noise[At(t)]) / (static_cast<double>(ProbeTicks) * ProbeTicks);
        // ...but not below the level at which a window of key-down stands out of the noise.
        const double floor = MinWindowSnr * Noise[At(t)] / ProbeTicks;
        Envelope2 = std::max({estimate, Envelope2 * EnvelopeDecay, floor});
    }

    static std::size_t At(std::int64_t tick) { return static_cast<std::size_t>(tick & RingMask); }

    std::size_t WithinAt(int node, std::int64_t tick) const {
        const auto row =
            static_cast<std::size_t>(node == Unknown ? Tree.Nodes.size() : static_cast<std::size_t>(node));
        // All nodes of one sample side by side: the recursion reads them together.
        return static_cast<std::size_t>(tick & (StepRing - 1)) * (Tree.Nodes.size() + 1) + row;
    }

    std::int64_t Backlog() const { return static_cast<std::int64_t>(BacklogSeconds * Rate); }

    int Ticks(double units) const { return static_cast<int>(std::lround(units * Dot)); }

    void SetDot(double dot) {
        Dot = std::clamp(dot, MinDot, MaxDot);
        DotTicks = std::max(1, Ticks(1.0));
        DashTicks = std::max(3, Ticks(DashRatio));
        ProbeTicks = std::max(1, Ticks(FirstPassShare));
        GapTicks = Ticks(CharacterGapUnits - GapToleranceUnits);
        // An element may come early or late by a share of a dot, at a cost that grows with the offset.
        JitterTicks = std::max(1, Ticks(JitterShare));
        DashJitterTicks = std::max(1, Ticks(JitterShare * DashRatio));
        FillJitterCosts(JitterCost, JitterTicks, Dot);
        FillJitterCosts(DashJitterCost, DashJitterTicks, Dot * DashRatio);
    }

    static void FillJitterCosts(std::vector<double>& costs, int reach, double length) {
        costs.resize(static_cast<std::size_t>(2 * reach + 1));
        for (int j = -reach; j <= reach; ++j)
            costs[static_cast<std::size_t>(j + reach)] =
                j == 0 ? 0.0 : JitterPenalty + JitterSlope * std::abs(j) / length;
    }

    // A keyer's dashes need not be three dots long: their length over the dots' follows the first
    // pass's key-down runs. The runs' edges blur alike for dots and dashes, so the difference of their
    // lengths measures the ratio.
    void FollowDashRatio(double dot) {
        const KeyerTiming timing = MeasureKeyer(Runs, dot);
        if (!timing.Measured)
            return;
        // Uneven keying spreads the runs' lengths about their medians; so does noise, and then a wider
        // timing tolerance would only let noise fit better. The tolerance widens for a clear signal only.
        const bool clear = dot * Amplitude2 / NoiseAt(NextL) >= MinDotSnrForJitter;
        const double share =
            clear ? std::clamp(JitterGain * (timing.Spread - SteadySpread), 0.0, MaxJitterShare) : 0.0;
        JitterShare += DashRatioWeight * (share - JitterShare);
        // Noise blurs the measure of the ratio as much: in much noise the keyer is taken as exact.
        DashRatio += DashRatioWeight * ((clear ? timing.DashRatio : 3.0) - DashRatio);
    }

    std::complex<double> Integral(std::int64_t from, std::int64_t to) const {
        return {SumRe[At(to)] - SumRe[At(from)], SumIm[At(to)] - SumIm[At(from)]};
    }

    double NoiseAt(std::int64_t tick) const {
        return std::max({Noise[At(tick)], NoiseFloorShare * Amplitude2, 1e-30});
    }

    // The tone's phase near an element, from the samples around it (the element's own left out, so
    // that its noise cannot agree with itself): a keyed oscillator runs on between elements, so the
    // key-down time nearby shows the phase. Gives the phase as a unit phasor and how sure it is, as the
    // concentration of a von Mises distribution; zero where nothing nearby is keyed.
    std::pair<std::complex<double>, double> PhaseNear(std::int64_t from, int length, double noise) const {
        const std::int64_t centre = from + length / 2;
        const std::int64_t low = std::max({centre - PhaseTicks, Count - RingSize + 1, std::int64_t{0}});
        const std::int64_t high = std::min(centre + PhaseTicks, Count);
        const std::complex<double> reference = Integral(low, high) - Integral(from, from + length);
        const double spread = static_cast<double>(high - low - length) * noise;
        const double power = std::norm(reference);
        if (spread <= 0.0 || power <= spread)
            return {{1.0, 0.0}, 0.0};
        const double magnitude = std::sqrt(power);
        // The phase may also have moved since (fading turns it): never surer than that allows.
        const double concentration = 2.0 * magnitude * std::sqrt(power - spread) / spread;
        return {reference / magnitude,
                1.0 / (1.0 / concentration + PhaseWander + FadingWander * Fades.Share())};
    }

    // Log-likelihood ratio of key-down over key-up for the element [from, from + length), with the
    // tone's phase known as well as the samples around it tell: from the Rician ratio (phase unknown)
    // to the coherent one (phase known).
    double ElementMetric(std::int64_t from, int length, double amplitude2, double range = 1.0) const {
        const double noise = NoiseAt(from);
        const std::complex<double> z = Integral(from, from + length);
        const auto [phase, concentration] = PhaseNear(from, length, noise);
        const double expected = std::sqrt(amplitude2);
        const double amplitude = std::clamp(std::abs(z) / length, expected / range, expected * range);
        const double evidence = std::sqrt(std::norm(2.0 * amplitude * z / noise + concentration * phase));
        const double prior = concentration > 0.0 ? LogI0(concentration) : 0.0;
        return LogI0(evidence) - prior - length * amplitude * amplitude / noise;
    }

    // A plain key decision with hysteresis over a window shorter than a dot, which keeps the lengths of
    // key-down and key-up runs whatever the speed. The run lengths feed the speed estimate, and the
    // key-down runs' energy the amplitude estimate until decided characters take over.
    void FirstPass(std::int64_t t) {
        if (!Present[At(t)]) {
            Runs.clear();
            RunStart = t;
            return;
        }
        const double energy = std::norm(Integral(t, t + ProbeTicks));
        FollowEnvelope(energy, t);
        const double amplitude2 = std::min(Amplitude2, Envelope2);
        const double metric = ElementMetric(t, ProbeTicks, amplitude2);
        if (KeyDown)
            RunEnergy.push_back(energy);
        const double windowSnr = ProbeTicks * amplitude2 / NoiseAt(t);
        const double hysteresis = std::max(MinHysteresis, HysteresisShare * windowSnr);
        const bool down = metric > hysteresis ? true : (metric < -hysteresis ? false : KeyDown);
        if (down == KeyDown)
            return;
        const double length = static_cast<double>(t - RunStart);
        RunStart = t;
        KeyDown = down;
        if (!down && length >= Dot)
            LearnRunAmplitude(t, length);
        RunEnergy.clear();
        if (down && length > 9.0 * Dot) {
            Fragment = 0.0;
            return; // a long pause says nothing about the speed
        }
        if (length < FragmentShare * Dot && !Runs.empty()) {
            Fragment += length; // noise broke a run: the run goes on after it
            return;
        }
        if (Fragment > 0.0 && !Runs.empty() && Runs.back().first == !down) {
            Runs.back().second += Fragment + length;
            Fragment = 0.0;
            return;
        }
        Fragment = 0.0;
        Runs.emplace_back(!down, length);
        if (Runs.size() > SpeedRuns)
            Runs.pop_front();
        if (++NewRuns >= 2 && Runs.size() >= 8) {
            NewRuns = 0;
            const double estimate = EstimateDot(Runs, MinDot, MaxDot);
            FollowDashRatio(estimate);
            FollowSpeed(estimate);
            Recent = {Recent[1], Recent[2], estimate};
            const auto [low, high] = std::minmax_element(Recent.begin(), Recent.end());
            // The characters are read once the speed has settled.
            Acquired = Acquired || (Runs.size() >= AcquisitionRuns && RunCount >= CalibrationRuns &&
                                    *high < SettledSpread * *low);
        }
    }

    // The mean energy of the windows well inside a key-down run: the window crosses the threshold
    // when half of it covers the tone, so half a window at either end of the run is left out.
    void LearnRunAmplitude(std::int64_t t, double length) {
        const std::size_t edge = static_cast<std::size_t>(ProbeTicks / 2);
        if (RunEnergy.size() <= 2 * edge)
            return;
        double sum = 0.0;
        for (std::size_t i = edge; i < RunEnergy.size() - edge; ++i)
            sum += RunEnergy[i];
        const double mean = sum / static_cast<double>(RunEnergy.size() - 2 * edge);
        const double estimate =
            (mean - ProbeTicks * Noise[At(t)]) / (static_cast<double>(ProbeTicks) * ProbeTicks);
        if (estimate <= 0.0)
            return;
        Levels.push_back({t - static_cast<std::int64_t>(length / 2.0), estimate, length});
        JudgeFading(estimate, static_cast<double>(ProbeTicks), Noise[At(t)]);
        RunAmplitude2 = RunCount == 0 ? estimate : RunAmplitude2 + RunWeight * (estimate - RunAmplitude2);
        // The runs seen so far were cut with the spectrum's rough amplitude: measure the speed afresh.
        if (++RunCount == CalibrationRuns)
            Runs.clear();
    }

    // The decided characters' spacing measures the dot finely but follows wrong decisions too; the
    // first pass is coarser but cannot be led astray by them. The fine measure counts while both agree.
    void FollowSpeed(double firstPassDot) {
        if (FirstPassDot > 0.0 && std::abs(firstPassDot / FirstPassDot - 1.0) > SpeedChange) {
            // Far off the average: noise, unless it persists, and then a new speed.
            if (++Outliers < 3)
                return;
            FirstPassDot = firstPassDot;
        } else {
            FirstPassDot = FirstPassDot > 0.0 ? FirstPassDot + FirstPassWeight * (firstPassDot - FirstPassDot)
                                              : firstPassDot;
        }
        Outliers = 0;
        if (DecidedDot > 0.0) {
            // The first pass wanders by several percent at low signal-to-noise ratios: only a lasting
            // disagreement means that the decided characters' timing has gone astray.
            Disagreements =
                std::abs(DecidedDot / FirstPassDot - 1.0) < SpeedAgreement ? 0 : Disagreements + 1;
            if (Disagreements < 4) {
                SetDot(DecidedDot);
                return;
            }
        }
        Disagreements = 0;
        DecidedDot = 0.0;
        SetDot(FirstPassDot);
    }

    void Offer(std::int64_t arrival, double score, std::int16_t pattern, std::int64_t start,
               std::int64_t end) {
        const std::size_t to = At(arrival);
        if (score > Candidate[to]) {
            Candidate[to] = score;
            CandidatePattern[to] = pattern;
            CandidateStart[to] = start;
            CandidateEnd[to] = end;
        }
    }

    // The next element of a character, due at `next` give or take the timing of the element before
    // (a dash's length varies more than a dot's).
    void Continue(int node, std::int64_t next, double score, std::int64_t start, bool afterDash) {
        const int reach = afterDash ? DashJitterTicks : JitterTicks;
        const std::vector<double>& costs = afterDash ? DashJitterCost : JitterCost;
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
    void Expand(int node, double score, std::int64_t start, std::int64_t s) {
        const std::array<int, 2>& children =
            node == Root ? Tree.RootChild : Tree.Nodes[static_cast<std::size_t>(node)].Child;
        for (std::size_t dash = 0; dash < 2; ++dash) {
            const int child = children[dash];
            if (child < 0)
                continue;
            const double total = score + (dash != 0 ? DashMetric[At(s)] : DotMetric[At(s)]);
            const std::int64_t end = s + (dash != 0 ? DashTicks : DotTicks);
            const CodeNode& next = Tree.Nodes[static_cast<std::size_t>(child)];
            if (next.Character != '\0')
                Offer(end + GapTicks, total + next.Prior, static_cast<std::int16_t>(child), start, end);
            if (next.Child[0] >= 0 || next.Child[1] >= 0)
                Continue(child, end + DotTicks, total, start, dash != 0);
        }
    }

    // Patterns outside the table, element by element, begun from the best sequence at a cost.
    void ExpandUnknown(double score, std::int64_t start, std::int64_t s) {
        for (const bool dash : {false, true}) {
            const double total = score + (dash ? DashMetric[At(s)] : DotMetric[At(s)]);
            const std::int64_t end = s + (dash ? DashTicks : DotTicks);
            Offer(end + GapTicks, total, Unknown, start, end);
            if (end - start < Ticks(MaxUnknownUnits))
                Continue(Unknown, end + DotTicks, total, start, dash);
        }
    }

    // A character starting at s follows one that arrived within the last dot (a character gap), or
    // any earlier one at the cost of a long gap.
    void StartAfterGap(std::int64_t s) {
        const std::int64_t window = DotTicks;
        const std::int64_t before = s - window - 1;
        double ready = before >= 0 ? Best[At(before)] - OddGapPenalty : 0.0;
        std::int64_t from = before >= 0 ? BestArrival[At(before)] : -1;
        const std::int64_t longBefore = s - Ticks(LongGapUnits) + GapTicks;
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

    void Recurse(std::int64_t s) {
        const std::size_t here = At(s);
        const double amplitude2 = LevelNear(s + DotTicks / 2);
        // A fading level is known only roughly: the element's own amplitude counts within a range
        // around it that widens with the fading.
        const double range = 1.0 + FadingRange * Fades.Share();
        DotMetric[here] = ElementMetric(s, DotTicks, amplitude2, range);
        DashMetric[here] = ElementMetric(s, DashTicks, amplitude2, range);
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
        for (int node = 0; node < static_cast<int>(Tree.Nodes.size()); ++node) {
            const std::size_t at = WithinAt(node, s);
            // A character begun far worse than the best sequence cannot catch up: leave it.
            if (Within[at] > best - Beam)
                Expand(node, Within[at], WithinStart[at], s);
            Within[at] = -Inf;
        }
        const std::size_t unknown = WithinAt(Unknown, s);
        double score = Within[unknown];
        std::int64_t start = WithinStart[unknown];
        Within[unknown] = -Inf;
        if (Ready[here] - CharacterPenalty - UnknownPenalty > score) {
            score = Ready[here] - CharacterPenalty - UnknownPenalty;
            start = s;
        }
        ExpandUnknown(score, start, s);
    }

    // Follows the best sequence back from the newest sample and decides the characters that lie at
    // least `delay` samples back.
    void Decide(std::int64_t delay) {
        const std::int64_t newest = NextS - 1;
        if (newest < 0)
            return;
        std::vector<std::int64_t>& arrivals = Arrivals;
        arrivals.clear();
        for (std::int64_t arrival = BestArrival[At(newest)];
             arrival > LastArrival && arrival > newest - ReachLimit;) {
            arrivals.push_back(arrival);
            const std::int64_t earlier = ReadyArrival[At(CandidateStart[At(arrival)])];
            if (earlier >= arrival)
                break; // cannot happen while every pattern fits the rings; never loop if it does
            arrival = earlier;
        }
        for (auto it = arrivals.rbegin(); it != arrivals.rend() && *it <= newest - delay; ++it)
            Accept(*it);
    }

    void Accept(std::int64_t arrival) {
        const std::int64_t start = CandidateStart[At(arrival)];
        const std::int64_t end = CandidateEnd[At(arrival)];
        const std::int16_t pattern = CandidatePattern[At(arrival)];
        const bool wordGap = LastEnd >= 0 && static_cast<double>(start - LastEnd) >= WordGapUnits * Dot;
        const bool character = pattern != Unknown;
        if (Present[At(start)] && character) {
            const CodeNode& node = Tree.Nodes[static_cast<std::size_t>(pattern)];
            if (Readable(arrival, start, node)) {
                if (wordGap && Printed)
                    Output += ' ';
                Output += node.Character;
                Printed = true;
            }
            LearnAmplitude(start, end, node);
            if (LastWasCharacter && !wordGap)
                LearnSpeed(static_cast<double>(start - LastStart) / (LastUnits + CharacterGapUnits));
            LastUnits = UnitsOf(node.Character);
        }
        LastWasCharacter = character;
        LastArrival = arrival;
        LastStart = start;
        LastEnd = end;
    }

    // Dots from a character's first element's start to its last element's end, at the keyer's dash ratio.
    double UnitsOf(char character) const {
        const std::string_view code = MorseCodeOf(character);
        double units = static_cast<double>(code.size()) - 1.0;
        for (char element : code)
            units += element == '-' ? DashRatio : 1.0;
        return units;
    }

    // Whether the signal carries enough evidence to be read, judging by this character and those before.
    // A character's evidence is its score over key-up throughout, before the priors.
    bool Readable(std::int64_t arrival, std::int64_t start, const CodeNode& decided) {
        const double evidence = Candidate[At(arrival)] - Ready[At(start)] + CharacterPenalty - decided.Prior;
        int downUnits = 0;
        for (char element : MorseCodeOf(decided.Character))
            downUnits += element == '-' ? 3 : 1;
        const double perUnit = evidence / std::max(1, downUnits);
        return Gate.Admit(perUnit);
    }

    // The key-down energy of a decided character, element by element along its code.
    void LearnAmplitude(std::int64_t start, std::int64_t end, const CodeNode& decided) {
        const std::string_view code = MorseCodeOf(decided.Character);
        const double unit = static_cast<double>(end - start) / UnitsOf(decided.Character);
        double units = 0.0;
        for (char element : code) {
            const int length = element == '-' ? DashTicks : DotTicks;
            const std::int64_t from = start + std::lround(units * unit);
            const double energy = std::norm(Integral(from, from + length));
            const double estimate =
                std::max(0.0, (energy - length * Noise[At(from)]) / (static_cast<double>(length) * length));
            Amplitude2 += AmplitudeWeight * (estimate - Amplitude2);
            units += element == '-' ? DashRatio + 1.0 : 2.0;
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
        if (context.SignalPresent)
            LastPresent = Count;
        // A signal back after a short break (a deep fade) is the same signal: its speed still holds.
        const bool gone = static_cast<double>(Count - LastPresent) > ForgetSeconds * Rate;
        if (gone) {
            Turn = {};
            Gate.Forget();
            Fades.Forget();
            RunCount = 0;
            Acquired = false;
            Searched = false;
        }
        if (gone || (context.SignalPresent && RunCount < CalibrationRuns)) {
            Amplitude2 = context.SpectralAmplitude * context.SpectralAmplitude;
        } else if (context.SignalPresent && stale) {
            // Until decided characters measure it, the first pass's key-down peaks have to do.
            Amplitude2 = RunAmplitude2;
        }
        if (context.SignalPresent && !WasPresent) {
            // The squelch opens a little after the signal begins: the recursion has held back this
            // much, and its first characters count too.
            for (std::int64_t t = std::max({Count - Backlog(), LastEnd + 1, NextS, std::int64_t{0}});
                 t < Count; ++t)
                Present[At(t)] = 1;
        }
        WasPresent = context.SignalPresent;
        Noise[At(Count)] = context.NoiseVariance;
        Present[At(Count)] = context.SignalPresent ? 1 : 0;
    }

    // The recursion's state over the rings, kept aside while it tries other speeds.
    struct Saved {
        std::vector<double> Best, Candidate, Within, DotMetric, DashMetric, Ready;
        std::vector<std::int64_t> BestArrival, CandidateStart, CandidateEnd, WithinStart, ReadyArrival;
        std::vector<std::int16_t> CandidatePattern;
        std::int64_t NextS;
    };

    Saved Save() const {
        return {Best,           Candidate,    Within,      DotMetric,    DashMetric,       Ready, BestArrival,
                CandidateStart, CandidateEnd, WithinStart, ReadyArrival, CandidatePattern, NextS};
    }

    // Copies into the rings' own storage: no allocation, as the speed search restores many times.
    void Restore(const Saved& saved) {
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

    // The first pass measures the speed of a new signal to a few percent, which is not enough for long
    // characters. Before the first characters are read, the recursion runs over the audio received so
    // far at speeds around that measure, and the speed whose best sequence scores highest is taken.
    void SearchSpeed() {
        const double measured = Dot;
        const std::int64_t end = Count - static_cast<std::int64_t>(4.0 * SearchRange * measured);
        if (end <= NextS)
            return;
        const Saved saved = Save();
        const double before = NextS > 0 ? Best[At(NextS - 1)] : 0.0;
        double bestDot = measured;
        double bestScore = -Inf;
        for (double factor = 1.0 / SearchRange; factor <= SearchRange; factor *= SearchStep) {
            SetDot(measured * factor);
            while (NextS < end)
                Recurse(NextS++);
            const double score = Best[At(end - 1)] - before;
            if (score > bestScore) {
                bestScore = score;
                bestDot = Dot;
            }
            Restore(saved);
        }
        SetDot(bestDot);
        DecidedDot = bestDot;
    }

    // The tone's phase turns by the residual frequency error from one window of baseband samples to
    // the next; the turn of their product, averaged, measures it (weighted by the tone's strength).
    void MeasureFrequency() {
        const std::int64_t window = PhaseTicks;
        if (!Present[At(Count - 1)] || Count < 2 * window)
            return;
        const std::complex<double> earlier = Integral(Count - 2 * window, Count - window);
        const std::complex<double> later = Integral(Count - window, Count);
        Turn += TurnWeight * (later * std::conj(earlier) - Turn);
    }

    void Push(std::complex<double> sample, const BasebandContext& context) {
        TakeContext(context);
        SumRe[At(Count + 1)] = SumRe[At(Count)] + sample.real();
        SumIm[At(Count + 1)] = SumIm[At(Count)] + sample.imag();
        ++Count;
        MeasureFrequency();
        while (NextL + DashTicks <= Count)
            FirstPass(NextL++);
        // When a signal appears, the recursion waits until the first pass has measured its speed and
        // amplitude, then catches up: the first characters are read like all others.
        const bool waiting =
            Present[At(NextS)] && !Acquired && static_cast<double>(NextL - NextS) < AcquisitionSeconds * Rate;
        if (waiting)
            return;
        if (Present[At(NextS)] && !Searched) {
            SearchSpeed();
            Searched = true;
        }
        while (!Levels.empty() && Levels.front().Centre < NextS - LevelTicks)
            Levels.pop_front();
        const std::int64_t holdBack = Present[At(NextL - 1)] ? 0 : Backlog();
        // An element's metric needs its whole length received (the dash may have grown since NextL passed).
        while (NextS < NextL - holdBack && NextS + DashTicks / 2 + PhaseTicks <= Count)
            Recurse(NextS++);
        if (Count % DecisionInterval == 0)
            Decide(Ticks(DecisionDelayUnits));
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
    // Silence after the end lets the recursion reach every character that the audio holds.
    s.Acquired = true;
    const std::int64_t tail = 2LL * s.DashTicks + s.GapTicks + 2LL * s.DotTicks + s.PhaseTicks;
    for (std::int64_t i = 0; i < tail; ++i)
        s.Push({0.0, 0.0}, quiet);
    s.Decide(0);
}

std::string MorseSequenceDecoder::TakeCharacters() {
    std::string taken;
    taken.swap(Self->Output);
    return taken;
}

double MorseSequenceDecoder::DotSeconds() const {
    return Self->Dot / Self->Rate;
}

double MorseSequenceDecoder::Amplitude() const {
    return std::sqrt(Self->Amplitude2);
}

double MorseSequenceDecoder::FrequencyErrorHz() const {
    const Impl& s = *Self;
    if (std::abs(s.Turn) == 0.0)
        return 0.0;
    return std::arg(s.Turn) * s.Rate / (2.0 * std::numbers::pi * static_cast<double>(s.PhaseTicks));
}
