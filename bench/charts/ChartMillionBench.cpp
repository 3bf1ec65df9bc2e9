// The Charts window given a saved flight of 1,000,000 rows: the memory it takes on top of the
// flight, how long each tab takes to redraw, and how long the values under the pointer take.
#include "bench/PeakMemory.h"
#include "bench/QtBenchmarkMain.h"
#include "sounding/Sounding.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/SkewTDiagram.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>
#include <QTabWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int FlightRows = 1000000;

// A climb to 30 km over the first 60 % of the rows and a fall three times as fast, with ~10 m of
// altitude jitter, a little noise on the sensors and a gap in reception every 100,000 rows.
TSoundingSample Row(int index) {
    TSoundingSample sample;
    sample.Time = 3.4e9 + index * 1.0;
    const double climb = 150.0 + index * 0.05;
    sample.Altitude = std::max(0.0, climb < 30000.0 ? climb : 30000.0 - (climb - 30000.0) * 3.0) +
                      6.0 * std::sin(index * 2.3);
    const double height = std::min(sample.Altitude, 11000.0);
    sample.Temperature = 15.0 - 0.0065 * height + 0.2 * std::sin(index * 0.7);
    sample.Pressure = 1013.25 * std::pow(1.0 - 2.25577e-5 * height, 5.25588) *
                      std::exp(-std::max(0.0, sample.Altitude - 11000.0) / 6341.6);
    sample.Humidity = 80.0 - 60.0 * std::min(1.0, sample.Altitude / 12000.0);
    if (index % 100000 == 50000)
        sample.Temperature = sample.Humidity = sample.Pressure = NoValue;
    return sample;
}

std::unique_ptr<TSounding> MillionRowFlight() {
    auto sounding = std::make_unique<TSounding>();
    std::vector<TSoundingSample> samples;
    constexpr int Chunk = 10000;
    for (int from = 0; from < FlightRows; from += Chunk) {
        samples.clear();
        for (int i = from; i < std::min(FlightRows, from + Chunk); ++i)
            samples.push_back(Row(i));
        sounding->Append(samples);
    }
    return sounding;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void OpenOnFlight(TChartsForm& charts, const TSounding& flight) {
    charts.SetSoundings(nullptr, &flight);
    charts.SetSource(TChartSource::Saved);
    charts.show();
    for (int shown = 0; shown < charts.ChartTabs->count(); ++shown) {
        charts.ChartTabs->setCurrentIndex(shown);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The window is opened on the flight, with every tab drawn once, outside the timing; each
// iteration redraws the tab in view, as it is or after a change of its axes.
void BM_ChartsOfAMillionRows(benchmark::State& state) {
    const int tab = static_cast<int>(state.range(0));
    const std::unique_ptr<TSounding> flight = MillionRowFlight();
    ResetPeakMemory();
    const double before = PeakMemoryMB();
    const auto loadStart = std::chrono::steady_clock::now();
    TChartsForm charts;
    OpenOnFlight(charts, *flight);
    const double loadSeconds = SecondsSince(loadStart);
    const double growth = PeakMemoryMB() - before;
    charts.ChartTabs->setCurrentIndex(tab);
    QApplication::processEvents();

    QWidget* widget = charts.ChartTabs->currentWidget();
    auto* plot = qobject_cast<TFlightPlot*>(widget);
    // A chart whose axes moved chooses what to draw afresh; one whose axes stayed redraws that.
    const bool moved = state.range(1) != 0;
    int step = 0;
    for (auto _ : state) {
        if (plot == nullptr) {
            widget->repaint();
            continue;
        }
        if (moved) {
            const QCPRange range = plot->xAxis->range();
            plot->xAxis->setRange(range.lower, range.upper + (++step % 2 == 0 ? 1e-6 : -1e-6) * range.size());
        }
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    if (plot != nullptr) {
        // The pointer over the middle of the plot: the nearest of every point is looked for.
        const auto hoverStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plot->TextNear(QRectF(plot->axisRect()->rect()).center()));
        state.counters["hover_ms"] = SecondsSince(hoverStart) * 1e3;
    }
    state.counters["rows"] = static_cast<double>(flight->Points().size());
    state.counters["open_s"] = loadSeconds;
    state.counters["peak_growth_MB"] = growth;
    state.counters["peak_MB"] = PeakMemoryMB();
    state.SetLabel("time per redraw of the tab in view");
}
// The altitude, temperature, pressure and skew-T tabs, as they are and with their axes moved.
BENCHMARK(BM_ChartsOfAMillionRows)
    ->ArgNames({"tab", "axes_moved"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A tab saved as a picture (0) or a vector drawing (1) at the size the window saves it, into memory.
void BM_SaveChartOfAMillionRows(benchmark::State& state) {
    const int tab = static_cast<int>(state.range(0));
    const bool svg = state.range(1) != 0;
    const std::unique_ptr<TSounding> flight = MillionRowFlight();
    TChartsForm charts;
    OpenOnFlight(charts, *flight);
    charts.ChartTabs->setCurrentIndex(tab);
    QApplication::processEvents();
    const QSize size = charts.ChartTabs->currentWidget()->size();
    qint64 bytes = 0;
    const auto draw = [&](QPaintDevice& device) { charts.DrawChart(tab, device, size); };
    for (auto _ : state) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        if (svg) {
            QSvgGenerator generator;
            generator.setOutputDevice(&file);
            generator.setSize(size);
            generator.setViewBox(QRect(QPoint(0, 0), size));
            draw(generator);
        } else {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::white);
            draw(image);
            image.save(&file, "PNG");
        }
        bytes = file.size();
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["width"] = size.width();
    state.SetLabel(svg ? "time to save as SVG" : "time to save as PNG");
}
BENCHMARK(BM_SaveChartOfAMillionRows)
    ->ArgNames({"tab", "svg"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
