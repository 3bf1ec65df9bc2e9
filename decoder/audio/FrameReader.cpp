// Holding, reading and giving out frames.
#include "decoder/audio/FrameReader.h"

#include "codec/UlvaneEdu.h"
#include "decoder/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr char Delimiter = '/';
constexpr char BroadcastMark = ':';
constexpr std::size_t LongestBroadcast = 40;
// No prior alone makes a place certain.
static_assert(MaxPriorSwing < DoubtMargin);

// A frame of the grammar that explains the audio this much worse than the free search is not there.
constexpr double MaxDeficit = 15.0;
// Nor one that explains it this much better: the free search would have found it too, unless the two
// disagree about the keying (uneven, fading), and then neither score can be trusted. The priors of a
// frame add up to about half of this.
constexpr double MaxSurplus = 25.0;
// The decided characters of a damaged frame differ from its form in count and alphabet by this share at
// the most.
constexpr double MaxDamagedShare = 0.25;
// A frame with more doubtful places than this share is left as decided: too little of it was heard.
constexpr double MaxDoubtfulShare = 0.25;
// The closing delimiter comes after at least this share of the shortest frame's keying...
constexpr double MinSpanShare = 0.8;
// ...and at most this factor of the longest one's.
constexpr double MaxSpanFactor = 1.2;
// A broadcast read once gives the form after this many data frames of its length: noise garbles a
// frame's characters far more often than it changes their count.
constexpr int ConfirmingFrames = 1;
// A form read from one broadcast is dropped after this many data frames in a row of other lengths.
constexpr int MaxUnconfirmedFrames = 4;
// Without a broadcast heard whole, the width alone is learned when this many of the latest frames of
// digits only...
constexpr std::size_t AgreeingWidths = 3;
// ...among this many agree on it: noise changes a frame's count of characters far less often than the
// characters, and seldom the same way twice.
constexpr std::size_t LatestWidths = 4;
// Shorter runs of hexadecimal letters and digits come up in text.
constexpr std::size_t MinLearnedWidth = 8;
// The most dots from an opening delimiter to its closing one around `places` characters that take at most
// `longest` units each.
double MaxSpanDots(std::size_t places, int longest) {
    return MaxSpanFactor *
           (static_cast<double>(places) * longest + MorseUnitsOf(Delimiter) + 2.0 * MorseUnitsOf(' '));
}
// The closing delimiter of a broadcast read whole comes this many dots after its opening one at the most.
const double BroadcastSpanDots = [] {
    std::size_t places = 0;
    int longest = 0;
    for (const PlaceChoices& shape : ConfigurationShapes()) {
        places = std::max(places, shape.size());
        for (const auto& choices : shape)
            for (const auto& [c, prior] : choices)
                longest = std::max(longest, MorseUnitsOf(c));
    }
    return MaxSpanDots(places, longest);
}();
// Key-up time beyond a character gap, in dots, that the sonde never keys inside a frame: a word gap is
// 4, jitter stretches a character gap by about one.
constexpr double CutDots = 3.0;

// The keying of a character from its first element's start to its last element's end.
std::int64_t KeyedTicks(char c, const FrameTiming& timing) {
    std::int64_t ticks = 0;
    for (const char element : MorseCodeOf(c))
        ticks += (element == '-' ? timing.DashTicks : timing.DotTicks) + timing.DotTicks;
    return ticks - timing.DotTicks;
}

} // namespace

void FrameReader::Configure(const std::string& configuration) {
    std::optional<FrameGrammar> grammar = FrameGrammarOf(configuration);
    if (Whole)
        Adopt(std::move(grammar));
    Given = true;
    Tentative = false;
    Candidate.reset();
}

const std::optional<FrameGrammar>& FrameReader::Grammar() const {
    static const std::optional<FrameGrammar> none;
    return Tentative ? none : Grammar_;
}

std::int64_t FrameReader::MinSpan(const FrameTiming& timing) const {
    return std::llround(MinSpanUnits * timing.DotTicks);
}

std::int64_t FrameReader::MaxSpan(const FrameTiming& timing) const {
    return std::llround(MaxSpanUnits * timing.DotTicks);
}

void FrameReader::Adopt(std::optional<FrameGrammar> grammar) {
    Grammar_ = std::move(grammar);
    History.reset();
    if (!Grammar_)
        return;
    History.emplace(*Grammar_);
    int longest = 0;
    for (const FrameGrammar::Place& place : Grammar_->Places)
        for (const char c : place.Alphabet)
            longest = std::max(longest, MorseUnitsOf(c));
    const auto width = static_cast<double>(Grammar_->Width());
    MinSpanUnits = MinSpanShare * width * MorseUnitsOf('E');
    MaxSpanUnits = MaxSpanDots(Grammar_->Width(), longest);
}

// A broadcast read twice alike gives the grammar, unless the configuration is known for certain; one
// read once becomes the candidate that data frames of its length confirm. A garbled one changes nothing.
// Before any form is known, the candidate already holds the frames that follow it, so that the frame
// that confirms it is read whole like every later one.
void FrameReader::Broadcast(const std::string& text) {
    if (Given || !Whole)
        return;
    TUlvaneResult config;
    try {
        config.SetConfigString(text);
    } catch (const EUlvaneConfigStringError&) {
        if (Learning() && OpenedAt >= 0)
            Garbled.push_back(OpenedAt);
        return;
    }
    const std::string canonical = config.GetConfigString();
    const bool twice = canonical == LastBroadcast;
    LastBroadcast = canonical;
    if (Grammar_ && Grammar_->Configuration == canonical) {
        Candidate.reset();
        Tentative = Tentative && !twice;
        return;
    }
    if (!Grammar_ || Tentative) {
        Adopt(FrameGrammarOf(canonical));
        Tentative = Grammar_.has_value();
        Misses = 0;
        return;
    }
    Candidate = FrameGrammarOf(canonical);
    Confirmations = 0;
    if (twice)
        Adopt(std::exchange(Candidate, std::nullopt));
}

// Whether a configuration broadcast could still teach the frames' fields.
bool FrameReader::Learning() const {
    return !Given && Whole && (!Grammar_ || Tentative || Grammar_->Configuration.empty());
}

// A broadcast that the codec refused, read again as a whole: noise that merges two letters into a
// delimiter, drops one or misreads it leaves the audio of the others, and the configuration's shape
// allows only its own characters at each place. Only a reading that the audio supports at every place,
// in a single shape, and that the codec parses, is taken, as if the broadcast had been heard so.
void FrameReader::ReadBroadcast(std::int64_t until, const FrameAudio& audio) {
    const FrameEvidence evidence = audio.Evidence(Garbled.front(), until);
    Garbled.pop_front();
    std::string heard;
    for (const PlaceChoices& shape : ConfigurationShapes()) {
        const FrameReading reading = Search.Read(evidence, audio.Timing(), shape);
        if (!reading.Found || reading.Deficit > MaxDeficit || reading.Deficit < -MaxSurplus ||
            std::any_of(reading.Margins.begin(), reading.Margins.end(),
                        [](double margin) { return margin < DoubtMargin; }))
            continue;
        const std::string text = reading.Text.substr(0, shape.size());
        TUlvaneResult config;
        try {
            config.SetConfigString(text);
        } catch (const EUlvaneConfigStringError&) {
            continue;
        }
        if (!heard.empty())
            return; // two shapes fit the audio: neither can be trusted
        heard = text;
    }
    if (!heard.empty())
        Broadcast(heard);
}

// A data frame as printed: one of the candidate's length confirms it.
void FrameReader::Confirm(std::string_view frame) {
    if (!Candidate || frame.size() != Candidate->Width())
        return;
    if (++Confirmations >= ConfirmingFrames)
        Adopt(std::exchange(Candidate, std::nullopt));
}

// The sonde's configuration broadcasts may all be garbled while its data frames come through: the width
// that several of the latest frames of digits agree on gives the form, without its fields, until a
// broadcast is read. Only hexadecimal digits count, so that text and processed frames teach nothing.
void FrameReader::LearnWidth(std::string_view content) {
    if (Given || !Whole || Grammar_ || content.size() < MinLearnedWidth ||
        content.find_first_not_of("0123456789ABCDEF") != std::string_view::npos)
        return;
    HeardWidths.push_back(content.size());
    if (HeardWidths.size() > LatestWidths)
        HeardWidths.pop_front();
    if (static_cast<std::size_t>(std::count(HeardWidths.begin(), HeardWidths.end(), content.size())) <
        AgreeingWidths)
        return;
    HeardWidths.clear();
    Adopt(FrameGrammarOfWidth(content.size()));
}

// Whether the receiving program would take the characters since the latest delimiter, with `next`, as a
// data frame: it takes the first W characters after a delimiter when they are all of the form.
bool FrameReader::CompletesFrame(char next) const {
    if (!Grammar_ || !Opened || SinceDelimiter.size() + 1 != Grammar_->Width())
        return false;
    return Grammar_->Fits(SinceDelimiter + next);
}

std::string FrameReader::Print(const HeardCharacter& decided, std::string_view text, bool vouched) {
    std::string printed = decided.WordGapBefore && Printed ? " " : "";
    Printed = true;
    for (char c : text) {
        if (c != Delimiter) {
            // Characters that no reading of the whole frame vouches for never make a frame the program takes.
            if (!vouched && CompletesFrame(c))
                c = DoubtfulMark;
            printed += c;
            if (SinceDelimiter.size() < LongestBroadcast)
                SinceDelimiter += c;
            continue;
        }
        printed += c;
        Opened = true;
        if (SinceDelimiter.find(BroadcastMark) != std::string::npos)
            Broadcast(SinceDelimiter);
        else {
            Confirm(SinceDelimiter);
            LearnWidth(SinceDelimiter);
        }
        SinceDelimiter.clear();
        // A frame read whole sets its closing delimiter's arrival after printing it.
        OpenedAt = text.size() == 1 ? decided.Arrival : -1;
    }
    return printed;
}

std::string FrameReader::Pass(const HeardCharacter& decided, bool vouched) {
    return decided.Admitted ? Print(decided, std::string_view(&decided.Character, 1), vouched)
                            : std::string();
}

std::string FrameReader::Release(bool vouched) {
    std::string out;
    for (const HeardCharacter& decided : Held)
        out += Pass(decided, vouched);
    Held.clear();
    return out;
}

// Gives out what is held as decided, but for a closing delimiter: when noise took the next frame's
// opening one, it opens the next frame.
std::string FrameReader::ReleaseBefore(std::int64_t newest, const FrameAudio& audio, bool vouched) {
    if (Held.size() < 2 || Held.back().Character != Delimiter)
        return Release(vouched);
    const HeardCharacter last = Held.back();
    Held.pop_back();
    std::string out = Release(vouched);
    return out + Take(last, newest, audio);
}

// The held characters after the opening delimiter that start before `before`, as decided.
std::string FrameReader::Content(std::int64_t before) const {
    std::string content;
    for (std::size_t i = 1; i < Held.size() && Held[i].Start < before; ++i)
        content += Held[i].Character;
    return content;
}

std::string FrameReader::Take(const HeardCharacter& decided, std::int64_t newest, const FrameAudio& audio) {
    if (!Grammar_)
        return Pass(decided);
    if (Held.empty()) {
        if (decided.Character != Delimiter)
            return Pass(decided);
        Held.push_back(decided);
        return {};
    }
    // A delimiter followed by a word gap or by another delimiter closed something before it.
    if (Held.size() == 1 && (decided.WordGapBefore || decided.Character == Delimiter)) {
        std::string out = Release();
        return out + Take(decided, newest, audio);
    }
    Held.push_back(decided);
    if (decided.Character != Delimiter)
        return {};
    if (Content(decided.Start).find(BroadcastMark) != std::string::npos)
        return ReleaseBefore(newest, audio);
    const FrameTiming timing = audio.Timing();
    const std::int64_t anchor = Held.front().Arrival;
    if (decided.Start - anchor < MinSpan(timing))
        return {};
    if (Tentative && !ConfirmTentative(decided.Start))
        return ReleaseBefore(newest, audio);
    return Resolve(std::min(newest, anchor + MaxSpan(timing)), audio);
}

std::string FrameReader::Poll(std::int64_t decided, std::int64_t newest, const FrameAudio& audio) {
    const std::int64_t span = std::llround(BroadcastSpanDots * audio.Timing().DotTicks);
    while (!Garbled.empty() && decided > Garbled.front() + span)
        ReadBroadcast(std::min(newest, Garbled.front() + span), audio);
    if (Held.empty())
        return {};
    const std::int64_t limit = Held.front().Arrival + MaxSpan(audio.Timing());
    if (decided <= limit)
        return {};
    if (!Tentative)
        return Resolve(std::min(newest, limit), audio);
    std::string out = Release();
    Unconfirmed();
    return out;
}

// A form read from one broadcast holds the frames after it; the first data frame of its length, by the
// characters decided before its closing delimiter, confirms it. Others go out as decided.
bool FrameReader::ConfirmTentative(std::int64_t closing) {
    if (Content(closing).size() == Grammar_->Width()) {
        Tentative = false;
        return true;
    }
    Unconfirmed();
    return false;
}

// A broadcast misread into another valid configuration would mark the W-th character of every frame of
// the real form: after a few frames of other lengths in a row, its form is dropped.
void FrameReader::Unconfirmed() {
    if (++Misses < MaxUnconfirmedFrames)
        return;
    Adopt(std::nullopt);
    Tentative = false;
}

// A frame cut short by the end of the audio has no closing delimiter: nothing completes it.
std::string FrameReader::Finish() {
    return Release();
}

// Whether the characters decided between the delimiters could be a data frame that noise damaged: about
// the right number, nearly all from the frame's alphabet. Anything else (a frame of another kind, text)
// goes out as decided, whatever shape the search could force on its audio.
bool FrameReader::Resembles(std::string_view content) const {
    const auto width = static_cast<double>(Grammar_->Width());
    std::size_t foreign = 0;
    for (const char c : content)
        foreign += Grammar_->Places.front().Alphabet.find(c) == std::string_view::npos ? 1 : 0;
    const auto size = static_cast<double>(content.size());
    return std::abs(size - width) <= MaxDamagedShare * width &&
           static_cast<double>(foreign) <= MaxDamagedShare * width;
}

// The places next to a pause that the sonde never keys inside a frame (a dropout, a squelch closing, a
// deep fade): what was keyed there may be missing, and the form forces a digit in its place.
std::vector<std::size_t> FrameReader::CutPlaces(const FrameReading& reading,
                                                const FrameTiming& timing) const {
    std::vector<std::size_t> cut;
    const std::size_t width = Grammar_->Width();
    const double limit = CutDots * timing.DotTicks;
    std::int64_t arrival = Held.front().Arrival;
    for (std::size_t i = 0; i <= width && i < reading.Starts.size(); ++i) {
        if (static_cast<double>(reading.Starts[i] - arrival) > limit) {
            if (i > 0)
                cut.push_back(i - 1);
            if (i < width)
                cut.push_back(i);
        }
        arrival = reading.Starts[i] + KeyedTicks(reading.Text[i], timing) + timing.GapTicks;
    }
    return cut;
}

std::string FrameReader::Resolve(std::int64_t until, const FrameAudio& audio) {
    std::string decided = Content(until);
    if (!decided.empty() && decided.back() == Delimiter)
        decided.pop_back();
    // A frame's slot passes even when the frame is not read: the fields' trends are per frame sent.
    const std::string unread(Grammar_->Width(), DoubtfulMark);
    if (!Resembles(decided)) {
        ++Counts_.Left;
        History->Add(unread);
        return ReleaseBefore(until, audio);
    }
    const FrameEvidence evidence = audio.Evidence(Held.front().Arrival, until);
    const PlaceChoices prior = History->Prior();
    // A frame of the form as decided is read along its characters' starts; any other in a full search.
    const std::size_t width = Grammar_->Width();
    const bool fits = Held.size() == width + 2 && Held.back().Character == Delimiter &&
                      Grammar_->Fits(Content(Held.back().Start));
    std::vector<std::int64_t> starts;
    for (std::size_t i = 1; fits && i < Held.size(); ++i)
        starts.push_back(Held[i].Start);
    const FrameReading reading = fits ? Search.ReadAlong(evidence, audio.Timing(), prior, starts)
                                      : Search.Read(evidence, audio.Timing(), prior);
    const auto doubtful = static_cast<std::size_t>(std::count_if(
        reading.Margins.begin(), reading.Margins.end(), [](double margin) { return margin < DoubtMargin; }));
    const bool supported =
        reading.Found && reading.Deficit <= MaxDeficit && reading.Deficit >= -MaxSurplus &&
        static_cast<double>(doubtful) <= MaxDoubtfulShare * static_cast<double>(Grammar_->Width());
    if (!supported && fits && reading.Found) {
        // As decided it would pass for a frame, yet read whole the audio says otherwise: the places where
        // the two disagree, or where the reading doubts, are doubtful; so are the places next to a pause
        // that the sonde never keys inside a frame, and fields far off their trend.
        for (std::size_t i = 1; i <= width; ++i)
            if (Held[i].Character != reading.Text[i - 1] || reading.Margins[i - 1] < DoubtMargin)
                Held[i].Character = DoubtfulMark;
        for (const std::size_t i : CutPlaces(reading, audio.Timing()))
            Held[i + 1].Character = DoubtfulMark;
        for (const std::size_t i : History->Unexpected(Content(Held.back().Start)))
            Held[i + 1].Character = DoubtfulMark;
        ++Counts_.Marked;
    }
    if (!supported) {
        ++Counts_.Left;
        // Decided in the form, it has its contradicted and doubtful places marked above; where the two
        // searches agree on every place, only their scores part, and it goes as it is.
        History->Add(fits && reading.Found ? Content(Held.back().Start) : unread);
        return ReleaseBefore(until, audio, fits && reading.Found);
    }
    if (Observer)
        Observer(std::string_view(reading.Text).substr(0, width), reading.Margins);
    std::string text = reading.Text.substr(0, width);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (reading.Margins[i] < DoubtMargin)
            text[i] = DoubtfulMark;
    for (const std::size_t i : CutPlaces(reading, audio.Timing()))
        text[i] = DoubtfulMark;
    // The free search heard another number of characters: a digit came or went, and where the two
    // readings part, neither can tell which is right.
    std::string heard = Content(Held.back().Start + 1);
    heard.resize(std::min(heard.size(), heard.find(Delimiter)));
    if (heard.size() != width) {
        for (std::size_t i = 0; i < width; ++i)
            if (i >= heard.size() || heard[i] != reading.Text[i])
                text[i] = DoubtfulMark;
        text[width - 1] = DoubtfulMark;
    }
    for (const std::size_t i : History->Unexpected(text))
        text[i] = DoubtfulMark;
    const auto marked = static_cast<std::size_t>(std::count(text.begin(), text.end(), DoubtfulMark));
    ++Counts_.Read;
    if (Content(reading.Arrival) != text + Delimiter)
        ++Counts_.Repaired;
    if (marked > 0)
        ++Counts_.Marked;
    History->Add(text);

    const HeardCharacter opening = Held.front();
    std::vector<HeardCharacter> after;
    for (std::size_t i = 1; i < Held.size(); ++i)
        if (Held[i].Start >= reading.Arrival)
            after.push_back(Held[i]);
    Held.clear();
    std::string out = Print(opening, std::string(1, Delimiter) + text + Delimiter, true);
    OpenedAt = reading.Arrival;
    for (const HeardCharacter& later : after)
        out += Take(later, until, audio);
    return out;
}
