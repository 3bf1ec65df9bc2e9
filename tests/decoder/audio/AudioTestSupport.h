// Helpers for the audio decoding tests: keyed audio, decoding it, and comparing texts.
#pragma once

#include "decoder/audio/KeyedTone.h"
#include "decoder/audio/MorseDecoder.h"

#include <cstddef>
#include <string>
#include <vector>

// The audio of the text behind a second of key-up time, with a second of key-up time after it.
std::vector<float> KeyedAudio(const KeyedToneOptions& options, const std::string& text);
// Decodes the audio in blocks of `block` samples, as a live source delivers it.
std::string DecodeAudio(const std::vector<float>& audio, double rate, const MorseDecoderOptions& options = {},
                        std::size_t block = 1000);
std::size_t EditDistance(const std::string& a, const std::string& b);
// The text without blanks and line breaks: word gaps are the decoder's guess, frames do not depend on them.
std::string WithoutBlanks(const std::string& text);
