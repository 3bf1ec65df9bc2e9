// The sounding's cost per capture tick with a long flight behind it, and for a whole loaded flight.
#include "sounding/Sounding.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

// A row a second (far denser than Morse frames, so each ascent-rate window holds 121 rows),
// climbing at 5 m/s with 10 m jitter through a 6.5 K/km troposphere.
TSoundingSample Row(std::size_t i) {
    const double t = static_cast<double>(i);
    const double z = 100.0 + 5.0 * t + (i % 2 == 0 ? 10.0 : -10.0);
    return {4e9 + t, z, 15.0 - 0.0065 * z, 1013.25 * std::exp(-z / 8000.0), 60.0};
}

std::vector<TSoundingSample> Rows(std::size_t count, std::size_t from = 0) {
    std::vector<TSoundingSample> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(Row(from + i));
    return rows;
}

// One tick: a few new rows appended to a flight of state.range(0) rows, then the summary that the
// charts show. The flight grows by the appended rows as the iterations run, as a live one does.
void BM_TickAppendAndSummary(benchmark::State& state) {
    const auto existing = static_cast<std::size_t>(state.range(0));
    const auto perTick = static_cast<std::size_t>(state.range(1));
    TSounding sounding;
    sounding.Append(Rows(existing));
    std::size_t next = existing;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TSoundingSample> tick = Rows(perTick, next);
        next += perTick;
        state.ResumeTiming();
        sounding.Append(tick);
        benchmark::DoNotOptimize(sounding.Summary());
    }
}
BENCHMARK(BM_TickAppendAndSummary)->Args({20000, 1})->Args({20000, 5})->Unit(benchmark::kMicrosecond);

void BM_SummaryOnly(benchmark::State& state) {
    TSounding sounding;
    sounding.Append(Rows(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(sounding.Summary());
}
BENCHMARK(BM_SummaryOnly)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A whole loaded flight in one Append.
void BM_WholeFlight(benchmark::State& state) {
    const std::vector<TSoundingSample> rows = Rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        TSounding sounding;
        sounding.Append(rows);
        benchmark::DoNotOptimize(sounding.Points().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WholeFlight)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
