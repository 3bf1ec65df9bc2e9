// The sounding's cost per capture tick with a long flight behind it, and for a whole loaded flight.
#include "sounding/Sounding.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

// Seconds between rows: one a second is far denser than Morse frames (each ascent-rate window
// holds 121 rows); a replay or a fast simulation can bring a whole flight within one minute.
constexpr double RealTimeStep = 1.0;
constexpr double ReplayStep = 60.0 / 100000.0;

// A row climbing at 5 m/s with 10 m jitter through a 6.5 K/km troposphere to a 30 km ceiling,
// where the balloon floats, received step s apart.
TSoundingSample Row(std::size_t i, double step = RealTimeStep) {
    const double t = static_cast<double>(i);
    const double z = std::min(100.0 + 5.0 * t, 30000.0) + (i % 2 == 0 ? 10.0 : -10.0);
    return {4e9 + t * step, z, 15.0 - 0.0065 * std::min(z, 11000.0), 1013.25 * std::exp(-z / 7000.0), 60.0};
}

std::vector<TSoundingSample> Rows(std::size_t count, std::size_t from = 0, double step = RealTimeStep) {
    std::vector<TSoundingSample> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(Row(from + i, step));
    return rows;
}

// One tick: a few new rows appended to a flight of state.range(0) rows, then the summary that the
// charts show. The flight grows by the appended rows as the iterations run, as a live one does.
// With state.range(2) set, every row arrived within the same minute (a replay): each new row
// revises the ascent rate of every row before it.
void BM_TickAppendAndSummary(benchmark::State& state) {
    const auto existing = static_cast<std::size_t>(state.range(0));
    const auto perTick = static_cast<std::size_t>(state.range(1));
    const double step = state.range(2) != 0 ? ReplayStep : RealTimeStep;
    TSounding sounding;
    sounding.Append(Rows(existing, 0, step));
    std::size_t next = existing;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TSoundingSample> tick = Rows(perTick, next, step);
        next += perTick;
        state.ResumeTiming();
        sounding.Append(tick);
        benchmark::DoNotOptimize(sounding.Summary());
    }
}
BENCHMARK(BM_TickAppendAndSummary)
    ->Args({20000, 1, 0})
    ->Args({20000, 5, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 5, 1})
    ->Unit(benchmark::kMicrosecond);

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
