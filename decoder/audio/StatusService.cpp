// The status channel's service for the decoding loops of the audio and radio commands.
#include "decoder/audio/StatusService.h"

#include "codec/UlvaneEdu.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// Carries out one request taken by ObserveForStatus. The two parts are optional and independent:
// one request may change the configuration, the tone, both or neither, and a refused configuration
// does not keep the tone from being applied.
void Apply(const DecoderRequest& request, MorseDecoder& decoder) {
    if (request.Configuration) {
        // A bad configuration string is reported and dropped here; uncaught, it would leave
        // through ObserveForStatus and end the caller's decoding loop.
        try {
            if (decoder.Configure(*request.Configuration))
                std::printf("caldrine-cw reads the frames by %s, as the program asks\n",
                            request.Configuration->c_str());
        } catch (const EUlvaneConfigStringError& error) {
            std::fprintf(stderr, "caldrine-cw: the program's configuration \"%s\" is refused: %s\n",
                         request.Configuration->c_str(), error.what());
        }
    }
    // An unset tone leaves the decoder as it is, while a set tone of 0 is a request of its own: 0
    // is passed on and reported as a new search, 700 as following near 700 Hz.
    if (request.ToneHz) {
        decoder.FollowTone(*request.ToneHz);
        if (*request.ToneHz > 0.0)
            std::printf("caldrine-cw follows the tone near %.0f Hz, as the program asks\n", *request.ToneHz);
        else
            std::printf("caldrine-cw searches the tone again, as the program asks\n");
    }
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<StatusEmitter> ServeStatus(const std::string& characterPath, double sampleRate) {
    try {
        auto emitter = std::make_unique<StatusEmitter>(StatusSocketPath(characterPath), sampleRate);
        std::fprintf(stderr, "caldrine-cw sends its status on %s\n", emitter->Path().c_str());
        return emitter;
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "caldrine-cw: no status channel: %s\n", error.what());
        return nullptr;
    }
}

// The emitter is a reference, so a caller that got nullptr from ServeStatus must skip this call.
// Requests are applied even when no line is due, and before Status() is read.
void ObserveForStatus(StatusEmitter& emitter, std::span<const float> block, MorseDecoder& decoder,
                      const std::function<void(DecoderStatus&)>& complete) {
    emitter.Take(block);
    for (const DecoderRequest& request : emitter.TakeRequests())
        Apply(request, decoder);
    if (!emitter.Due())
        return;
    const MorseDecoderStatus heard = decoder.Status();
    DecoderStatus status;
    status.Signal = heard.SignalPresent;
    status.ToneHz = heard.ToneHz;
    status.SnrDb = heard.SnrDb;
    status.Wpm = heard.Wpm;
    status.FramesWhole = heard.FramesRead;
    status.FramesDoubtful = heard.FramesMarked;
    status.FramesByCharacter = heard.FramesLeft;
    status.Form = heard.FrameForm;
    // Runs after the decoder's fields are filled, so the caller can also replace them; calling an
    // empty std::function would throw.
    if (complete)
        complete(status);
    emitter.Send(std::move(status));
}
