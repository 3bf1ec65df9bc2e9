// The form of the sonde's data frames as the Morse decoder may expect them: from a configuration string,
// the characters allowed at each place between a frame's two delimiters, and a weak prior from the
// frame before (telemetry changes slowly, so a field's leading digits seldom change from frame to frame).
//
// Units: priors in nats (natural log-probability), added to the element evidence of the search.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct FrameGrammar {
    std::string Configuration; // canonical, as the codec writes it
    // Per character place: the allowed characters, the field it belongs to and its place in that field
    // (0 for the field's leading digit).
    struct Place {
        std::string_view Alphabet;
        int Field = 0; // -1: the place's field is not known
        int Digit = 0;
        int Width = 1; // of its field
    };
    std::vector<Place> Places;

    std::size_t Width() const { return Places.size(); }
    // Whether a frame's text (without its delimiters) has exactly this form.
    bool Fits(std::string_view text) const;
};

// The grammar of the data frames that a sonde with this configuration sends; nothing for configurations
// whose frames have no fixed form (processed values, or no raw field at all). A configuration string
// that the codec refuses raises its error.
std::optional<FrameGrammar> FrameGrammarOf(const std::string& configuration);
// The grammar of raw data frames of this many digits whose channels are not known (no configuration
// string was heard whole): it holds and reads frames, but knows no field, so no telemetry prior or trend
// check applies to them.
FrameGrammar FrameGrammarOfWidth(std::size_t width);

// For each place of the grammar, the allowed characters with their log prior.
using PlaceChoices = std::vector<std::vector<std::pair<char, double>>>;

// The places of every shape that a raw configuration string can take (each model, with up to three
// primaries marked): the model's characters, "R:", then a channel letter or a primary's mark at each
// place. Which of the strings they allow are valid, only the codec's parser says.
const std::vector<PlaceChoices>& ConfigurationShapes();

// What the frames read so far say of the next one: each field's value follows its recent trend within
// its recent spread. The prior of each digit is its share of that distribution, mixed with an even
// chance of any value (a field may jump), relative to no knowledge at all, and weighted down so that
// it decides only between characters that the audio leaves about equal.
inline constexpr double MaxPriorSwing = 2.2; // nats between a field's likeliest digit and its least likely
class TelemetryHistory {
public:
    explicit TelemetryHistory(const FrameGrammar& grammar);
    // A frame as read; a field with a doubtful place (not a hexadecimal digit) is not known this time.
    void Add(std::string_view frame);
    PlaceChoices Prior() const;
    // The places of a frame's fields that lie far beyond their trend and spread: a digit misread with
    // confidence (a keying or a fade the element model misjudged) rather than the telemetry, whose
    // fields change slowly. A field that really jumped reads alike in the next frame and is then taken.
    std::vector<std::size_t> Unexpected(std::string_view frame);

private:
    struct Field {
        std::size_t First = 0; // its first place
        int Width = 0;
        int Last = -1;       // the latest value read, -1 before any
        int Missed = 0;      // frames since then
        double Trend = 0.0;  // per frame
        double Spread = 0.0; // the values' mean distance from the trend, per frame
        int Steps = 0;       // changes measured
        int Jumped = -1;     // an unexpected value in the latest frame, -1 if none
    };
    std::vector<std::string_view> Alphabets; // of each place
    std::vector<Field> Fields;
};

// The character that marks a doubtful place of a raw frame: the receiving program drops such a frame as
// invalid instead of decoding a guess.
inline constexpr char DoubtfulMark = '-';
