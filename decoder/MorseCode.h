// International Morse code for the characters the sonde sends, and the timing of keying them.
#pragma once

#include <string_view>

// Dots and dashes of a character (".-" for 'A'), upper and lower case alike; empty when the character
// has no Morse code. A blank is a word gap and has no code either.
std::string_view MorseCodeOf(char c);
// The character whose code is the given pattern, or '\0' when the pattern is not in the table.
char CharacterOfMorse(std::string_view pattern);
// Dot units that keying the character takes, including the gap that follows it: elements (dot 1,
// dash 3) with one unit between them and three after the character. A blank counts as the four
// further units that turn a character gap into a word gap. Zero for a character without a code.
int MorseUnitsOf(char c);
// Length of one dot in seconds at the given speed in words per minute (1.2 / wpm).
inline double DotSeconds(double wpm) {
    return 1.2 / wpm;
}
// Seconds that keying the text takes at the given speed, each character's gap included (a blank at its
// end makes the last gap a word gap).
double KeyingSeconds(std::string_view text, double wpm);
