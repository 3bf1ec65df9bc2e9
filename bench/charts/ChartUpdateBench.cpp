// The Charts window on a flight of 20,000 rows: what one tick that adds rows costs the charts, and
// the redraw of the chart in view that follows it in the event loop.
#include "bench/QtBenchmarkMain.h"
#include "sounding/Sounding.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/SkewTDiagram.h"

#include <QApplication>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {

constexpr int FlightRows = 20000;
constexpr int RowsPerTick = 5;

// A climb through the standard atmosphere to 30 km and the fall after the burst, one frame every
// 1.5 s, with ~10 m of altitude jitter and a little noise on the sensors.
TSoundingSample Row(int index) {
    TSoundingSample sample;
    sample.Time = 3.4e9 + index * 1.5;
    const double climb = 150.0 + index * 2.5;
    sample.Altitude =
        (climb < 30000.0 ? climb : 30000.0 - (climb - 30000.0) * 3.0) + 6.0 * std::sin(index * 2.3);
    const double height = std::min(sample.Altitude, 11000.0);
    sample.Temperature = 15.0 - 0.0065 * height + 0.2 * std::sin(index * 0.7);
    sample.Pressure = 1013.25 * std::pow(1.0 - 2.25577e-5 * std::min(sample.Altitude, 11000.0), 5.25588) *
                      std::exp(-std::max(0.0, sample.Altitude - 11000.0) / 6341.6);
    sample.Humidity = 80.0 - 60.0 * std::min(1.0, sample.Altitude / 12000.0);
    return sample;
}

struct TFlight {
    TSounding Sounding;
    int Next = 0;
    void Add(int rows) {
        std::vector<TSoundingSample> samples;
        for (int i = 0; i < rows; ++i)
            samples.push_back(Row(Next++));
        Sounding.Append(samples);
    }
};

void ChartTick(benchmark::State& state, int tab, bool repaint) {
    TFlight flight;
    flight.Add(FlightRows);
    TChartsForm charts;
    charts.SetSoundings(&flight.Sounding, nullptr);
    charts.ChartTabs->setCurrentIndex(tab);
    charts.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        flight.Add(RowsPerTick);
        state.ResumeTiming();
        charts.LiveChanged();
        if (repaint) {
            // The queued redraw, and the paint that puts it on the screen.
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    state.counters["rows"] = static_cast<double>(flight.Sounding.Points().size());
    state.counters["bg"] = charts.SkewTChart->BackgroundDrawCount();
}

void SoundingAppend(benchmark::State& state) {
    TFlight flight;
    flight.Add(FlightRows);
    for (auto _ : state)
        flight.Add(RowsPerTick);
}

// A fixed number of ticks, so that the flight stays near 20,000 rows.
constexpr int Ticks = 200;
BENCHMARK_CAPTURE(ChartTick, update_altitude_tab, 0, false)->Unit(benchmark::kMillisecond)->Iterations(Ticks);
BENCHMARK_CAPTURE(ChartTick, update_skew_t_tab, 4, false)->Unit(benchmark::kMillisecond)->Iterations(Ticks);
BENCHMARK_CAPTURE(ChartTick, update_and_redraw_altitude_tab, 0, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Ticks);
BENCHMARK_CAPTURE(ChartTick, update_and_redraw_temperature_tab, 1, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Ticks);
BENCHMARK_CAPTURE(ChartTick, update_and_redraw_pressure_tab, 3, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Ticks);
BENCHMARK_CAPTURE(ChartTick, update_and_redraw_skew_t_tab, 4, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Ticks);
BENCHMARK(SoundingAppend)->Unit(benchmark::kMicrosecond)->Iterations(Ticks);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
