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
        int Field = 0;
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

// For each place of the grammar, the allowed characters with their log prior given the previous frame
// (of the grammar's width; a place without a hexadecimal digit there, or a previous frame of another
// width, gives no prior).
using PlaceChoices = std::vector<std::vector<std::pair<char, double>>>;
PlaceChoices TelemetryPrior(const FrameGrammar& grammar, std::string_view previous);

// The character that marks a doubtful place of a raw frame: the receiving program drops such a frame as
// invalid instead of decoding a guess.
inline constexpr char DoubtfulMark = '-';
