// Serving the status channel from a decoding loop: the emitter opened beside the character socket, the
// program's requests applied to the Morse decoder between blocks, and a status line sent when one is due.
#pragma once

#include "decoder/StatusEmitter.h"
#include "decoder/audio/MorseDecoder.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

// The emitter, or none (with the reason on stderr) when the socket cannot be served: the characters still
// flow, as to an older program.
std::unique_ptr<StatusEmitter> ServeStatus(const std::string& characterPath, double sampleRate);

// Takes a block of audio, applies the requests received, and sends a line when one is due; `complete`
// adds what only the caller knows (a radio's part) to the line.
void ObserveForStatus(StatusEmitter& emitter, std::span<const float> block, MorseDecoder& decoder,
                      const std::function<void(DecoderStatus&)>& complete = {});
