// The status channel's cost: the decoder's work per 0.1 s block of audio with and without the status line
// it sends to a connected program (level, clipping, spectrum, JSON), and the program's reading of a line.
#include "decoder/StatusEmitter.h"
#include "decoder/audio/KeyedTone.h"
#include "decoder/audio/MorseDecoder.h"
#include "decoder/audio/StatusService.h"
#include "exchange/StatusClient.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

namespace {

constexpr int Rate = 8000;
constexpr std::size_t Block = Rate / 10;

// A minute of keyed telemetry at 20 WPM, +10 dB, as the practice source makes it.
const std::vector<float>& Audio() {
    static const std::vector<float> audio = [] {
        KeyedToneOptions options;
        options.SampleRate = Rate;
        options.SnrDb = 10.0;
        KeyedTone tone(options);
        std::vector<float> samples;
        while (tone.Seconds() < 60.0)
            tone.Key("/4BR:TPUVNNNF/ /0A1B2C3D4E5F6071/ /0A1B2C3D4E5F6072/ ", samples);
        return samples;
    }();
    return audio;
}

std::string Folder() {
    char pattern[] = "/tmp/caldrine-bench-XXXXXX";
    return mkdtemp(pattern);
}

void Decode(benchmark::State& state, bool withStatus) {
    const std::vector<float>& audio = Audio();
    const std::string folder = Folder();
    const std::string path = folder + "/decoder.status.sock";
    std::unique_ptr<StatusEmitter> emitter;
    std::unique_ptr<StatusClient> client;
    auto now = std::chrono::steady_clock::now();
    const auto clock = [&now] { return now; };
    if (withStatus) {
        emitter = std::make_unique<StatusEmitter>(path, Rate, clock);
        client = std::make_unique<StatusClient>(path, clock);
        client->Poll();
    }
    MorseDecoder decoder(Rate);
    std::size_t at = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        if (at + Block > audio.size())
            at = 0;
        const std::span<const float> block(audio.data() + at, Block);
        at += Block;
        benchmark::DoNotOptimize(decoder.Process(block));
        if (withStatus) {
            now += std::chrono::milliseconds(100);
            // The decoder commands' own path: requests applied, the status filled and sent when due.
            ObserveForStatus(*emitter, block, decoder, {});
            lines += client->Poll() ? 1 : 0; // the program's side, so that the socket never fills
        }
    }
    state.counters["lines_read"] = static_cast<double>(lines);
    // Each block is 0.1 s of audio: processor seconds per second of audio, the share of one core it needs.
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.1,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    emitter.reset();
    std::filesystem::remove_all(folder);
}

void DecoderBlockWithoutStatus(benchmark::State& state) {
    Decode(state, false);
}
void DecoderBlockWithStatus(benchmark::State& state) {
    Decode(state, true);
}

// The program's side alone: one line parsed, as StatusClient does ten times a second.
void ParseOneStatusLine(benchmark::State& state) {
    DecoderStatus status;
    status.SpectrumHighHz = 3000.0;
    status.SpectrumDb.assign(SpectrumBins, -87.3f);
    status.Form = "4BR:_T_P_UVNNNF";
    std::string line = StatusLine(status);
    line.pop_back();
    state.counters["line_bytes"] = static_cast<double>(line.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseStatusLine(line));
}

} // namespace

BENCHMARK(DecoderBlockWithoutStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecoderBlockWithStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseOneStatusLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
