// Runs a sample source through the Morse decoder into the decoder program's socket, with the echo of
// the characters and a status line.
#pragma once

#include "decoder/CharacterServer.h"
#include "decoder/audio/MorseDecoder.h"
#include "decoder/audio/SampleSource.h"

#include <cstdio>
#include <functional>
#include <span>
#include <string>

struct DecodingOptions {
    bool Echo = false;     // print the characters on `EchoTo` as they are decided
    bool Realtime = false; // pace a recording at its own speed instead of as fast as possible
    std::FILE* EchoTo = stdout;
    std::FILE* StatusTo = stderr;
    std::function<bool()> Stop = [] { return false; };
    // Sees every block of audio after the decoder took it, and may steer the decoder between blocks.
    std::function<void(std::span<const float> block, MorseDecoder& decoder)> Observe;
};

// Decodes until the recording ends or Stop() says so; at the end of a recording, the characters still
// undecided are sent too. Returns the number of characters sent.
std::size_t DecodeToServer(SampleSource& source, MorseDecoder& decoder, CharacterServer& server,
                           const DecodingOptions& options);

// "tone 700.2 Hz, 20.1 WPM, SNR -3.4 dB in 500 Hz" and, for a recording, ", 42 %"; without a signal
// "no signal".
std::string StatusLine(const MorseDecoderStatus& status, double progress);
