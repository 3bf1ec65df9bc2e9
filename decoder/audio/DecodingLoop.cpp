// The decoding loop.
#include "decoder/audio/DecodingLoop.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Audio is pulled from the source block by block, and each block passes through the decoder, the
// server with the optional echo, the status line and the observer, in that order. The server is
// then serviced once, or repeatedly until the block's due time when a recording is paced. A
// negative progress marks a live source, which changes how an empty read, the pacing and the last
// status are treated.
constexpr double BlockSeconds = 0.1;
constexpr auto StatusInterval = std::chrono::seconds(1);

// Prints the status line at most once a second: in place on a terminal, as lines elsewhere.
class StatusPrinter {
public:
    explicit StatusPrinter(std::FILE* to) : To(to), Terminal(to != nullptr && isatty(fileno(to)) != 0) {}
    ~StatusPrinter() {
        // The in-place line has no newline of its own, so later output would otherwise continue on
        // it.
        if (To != nullptr && Terminal && Printed)
            std::fputc('\n', To);
    }
    StatusPrinter(const StatusPrinter&) = delete;
    StatusPrinter& operator=(const StatusPrinter&) = delete;

    // `last`: the final status of a recording, shown whatever the time.
    void Offer(const MorseDecoderStatus& status, double progress, bool last = false) {
        const Clock::time_point now = Clock::now();
        // Printed lets the first status through, when Last holds no real time yet.
        if (To == nullptr || (Printed && now - Last < StatusInterval && !last))
            return;
        Last = now;
        Printed = true;
        const std::string line = StatusLine(status, progress);
        // On a terminal, the carriage return goes back to the line's start and the escape sequence
        // erases what a longer earlier line left behind.
        std::fprintf(To, Terminal ? "\r%s\033[K" : "%s\n", line.c_str());
        std::fflush(To);
    }

private:
    std::FILE* To;
    bool Terminal;
    bool Printed = false;
    Clock::time_point Last;
};

std::size_t Deliver(const std::string& characters, CharacterServer& server, const DecodingOptions& options) {
    if (characters.empty())
        return 0;
    server.Send(characters);
    if (options.Echo && options.EchoTo != nullptr) {
        std::fwrite(characters.data(), 1, characters.size(), options.EchoTo);
        std::fflush(options.EchoTo);
    }
    return characters.size();
}

} // namespace

std::string StatusLine(const MorseDecoderStatus& status, double progress) {
    char text[160];
    if (status.SignalPresent)
        std::snprintf(text, sizeof(text), "tone %.1f Hz, %.1f WPM, SNR %.1f dB in 500 Hz", status.ToneHz,
                      status.Wpm, status.SnrDb);
    else
        std::snprintf(text, sizeof(text), "no signal");
    std::string line = text;
    // Rounded down, so 0.429 shows as 42 % and 100 % appears only once progress reaches 1.
    if (progress >= 0.0)
        line += ", " + std::to_string(static_cast<int>(std::floor(progress * 100.0))) + " %";
    return line;
}

std::size_t DecodeToServer(SampleSource& source, MorseDecoder& decoder, CharacterServer& server,
                           const DecodingOptions& options) {
    const bool live = source.Progress() < 0.0;
    // A tenth of a second of audio, 800 samples at 8000 per second, and never less than one
    // sample, since an empty block could read nothing.
    std::vector<float> block(static_cast<std::size_t>(std::max(1.0, source.SampleRate() * BlockSeconds)));
    StatusPrinter status(options.StatusTo);
    const Clock::time_point start = Clock::now();
    double samples = 0.0;
    std::size_t sent = 0;
    while (!options.Stop()) {
        const std::size_t got = source.Read(block);
        if (got == 0) {
            if (live)
                continue; // interrupted by a signal: Stop() decides
            break;
        }
        // A read may fill only part of the block; the rest still holds older samples and must stay
        // out.
        sent += Deliver(decoder.Process(std::span(block).first(got)), server, options);
        samples += static_cast<double>(got);
        status.Offer(decoder.Status(), source.Progress());
        if (options.Observe)
            options.Observe(std::span<const float>(block).first(got), decoder);
        if (options.Realtime && !live) {
            // Due times count from the start over all samples, so one late block does not delay
            // the later ones: 4000 samples at 8000 per second are due at 0.5 s.
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(samples / source.SampleRate()));
            // Rounding up keeps the argument at 1 or more while time remains, where 0.3 ms would
            // truncate to 0. The clock and Stop() are checked again after each call.
            for (auto now = Clock::now(); now < due && !options.Stop(); now = Clock::now())
                server.Service(
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
        } else {
            server.Service(0);
        }
    }
    // Reached after a stop as well as at the end of the input, so characters still held by the
    // decoder are delivered either way.
    sent += Deliver(decoder.Finish(), server, options);
    if (!live)
        status.Offer(decoder.Status(), source.Progress(), true);
    return sent;
}
