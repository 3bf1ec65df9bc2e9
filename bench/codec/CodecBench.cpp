// Frames per second through SetTelemetry + GetDataLine, and saved rows through LoadValueStrings +
// GetValueStrings.
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"

#include <benchmark/benchmark.h>

namespace {

const char* const Config = "4BR:TPUVNNNF";
const char* const Frame = "1A23FF1900C81F40";

// The fixed time makes every run format the same line.
TUlvaneResult Template() {
    TUlvaneResult record;
    record.SetConfigString(Config);
    record.Time = 39784.6543210648;
    return record;
}

// One record serves all iterations, so the configuration is parsed outside the timing.
void BM_SetTelemetryAndDataLine(benchmark::State& state) {
    TUlvaneResult record = Template();
    for (auto _ : state) {
        record.SetTelemetry(Frame);
        std::string line = record.GetDataLine();
        benchmark::DoNotOptimize(line);
    }
    // One item per iteration makes the reported items per second a frame rate.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetTelemetryAndDataLine);

void BM_LoadAndValueStrings(benchmark::State& state) {
    TUlvaneResult record = Template();
    record.SetTelemetry(Frame);
    // The row is made once, before the loop, from the record's own output, so formatting and
    // splitting stay out of the timing. The output vector is also kept between iterations.
    const std::vector<std::string> row = SplitString("\t", record.GetDataLine());
    std::vector<std::string> texts;
    for (auto _ : state) {
        record.LoadValueStrings(row);
        record.GetValueStrings(texts);
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadAndValueStrings);

} // namespace

BENCHMARK_MAIN();
