// Helpers for the audio decoding tests.
#include "AudioTestSupport.h"

#include <algorithm>
#include <numeric>

// Turns text into keyed audio, audio back into text, and measures how far two texts differ, all
// within the test process.
std::vector<float> KeyedAudio(const KeyedToneOptions& options, const std::string& text) {
    KeyedTone tone(options);
    std::vector<float> audio;
    tone.Pause(1.0, audio);
    tone.Key(text, audio);
    tone.Pause(1.0, audio);
    return audio;
}

std::string DecodeAudio(const std::vector<float>& audio, double rate, const MorseDecoderOptions& options,
                        std::size_t block) {
    MorseDecoder decoder(rate, options);
    std::string text;
    // The last block may be shorter: 2500 samples in blocks of 1000 go in as 1000, 1000 and 500. A
    // block of 0 would never advance.
    for (std::size_t i = 0; i < audio.size(); i += block)
        text += decoder.Process(std::span(audio).subspan(i, std::min(block, audio.size() - i)));
    return text + decoder.Finish();
}

// Levenshtein distance in two rows: previous[j] is the cost of turning the first i - 1 characters
// of a into the first j of b. "SOS" against "SO" gives 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min(
                {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string WithoutBlanks(const std::string& text) {
    std::string plain;
    std::copy_if(text.begin(), text.end(), std::back_inserter(plain),
                 [](char c) { return c != ' ' && c != '\n'; });
    return plain;
}
