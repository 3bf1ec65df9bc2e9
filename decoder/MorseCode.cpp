// The Morse table: letters, digits and the punctuation the sonde uses.
#include "decoder/MorseCode.h"

#include <array>
#include <cctype>
#include <utility>

namespace {

// Looks characters up in one table in both directions and turns codes into keying time. Both
// lookups return the first match from the top, so each pattern must stay unique for the way back
// from pattern to character to work. Timing builds on the forward lookup: a character without a
// code adds no time, and a blank is counted apart.
constexpr std::array<std::pair<char, std::string_view>, 43> Table{{
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},     {'F', "..-."},
    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."}, {'9', "----."},
    {'/', "-..-."},  {':', "---..."}, {',', "--..--"}, {'-', "-....-"}, {'+', ".-.-."}, {'.', ".-.-.-"},
    {'_', "..--.-"},
}};

} // namespace

std::string_view MorseCodeOf(char c) {
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which a plain char may hold.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [character, code] : Table)
        if (character == upper)
            return code;
    return {};
}

char CharacterOfMorse(std::string_view pattern) {
    for (const auto& [character, code] : Table)
        if (code == pattern)
            return character;
    return '\0';
}

int MorseUnitsOf(char c) {
    if (c == ' ')
        return 4;
    const std::string_view code = MorseCodeOf(c);
    if (code.empty())
        return 0;
    int units = 0;
    for (char element : code)
        units += (element == '-' ? 3 : 1) + 1;
    // For 'A' this makes (1 + 1) + (3 + 1) + 2 = 8 units.
    return units + 2; // the last element's one-unit gap grows to the three-unit character gap
}

double KeyingSeconds(std::string_view text, double wpm) {
    int units = 0;
    for (char c : text)
        units += MorseUnitsOf(c);
    return units * DotSeconds(wpm);
}
