// QCustomPlot against Qt Charts with a flight's worth of points: drawing 20,000 points as a line with
// markers, and appending a few rows to a chart that already holds 20,000 and drawing it again.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <qcustomplot.h>

namespace {

// The widgets and the target image share this size, so both libraries fill the same pixels.
constexpr int Width = 900;
constexpr int Height = 600;
constexpr int RowsPerTick = 5;

// A climbing flight: height in metres against seconds, with the jitter of raw frames.
QPointF FlightPoint(int index) {
    // Index 100 gives t = 200 s and a height of 1150 m, give or take 8 m. With no random part,
    // both libraries draw identical points.
    const double t = index * 2.0;
    return {t, 150.0 + 5.0 * t + 8.0 * std::sin(index * 1.7)};
}

// Paints a widget that is never shown, straight into memory, so the painting finishes inside the
// timed call.
void Render(QWidget& widget, QImage& image) {
    QPainter painter(&image);
    widget.render(&painter);
}

// Holds the points twice, as a bare line and as bare markers. Plot owns both graphs; the pointers
// only refer to them.
class TCustomPlotChart {
public:
    explicit TCustomPlotChart(int points) {
        Plot.resize(Width, Height);
        Line = Plot.addGraph();
        Dots = Plot.addGraph();
        // Without this the second graph would draw the connecting line again under its discs.
        Dots->setLineStyle(QCPGraph::lsNone);
        Dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        for (int i = 0; i < points; ++i)
            Append(i);
        Plot.rescaleAxes();
    }
    void Append(int index) {
        const QPointF p = FlightPoint(index);
        Line->addData(p.x(), p.y());
        Dots->addData(p.x(), p.y());
    }
    void Draw(QImage& image) {
        // Appended points lie outside the old axis ranges, so the axes are fitted first. The
        // replot then refills the buffers that painting the widget copies from; without it the
        // image would lack the new points.
        Plot.rescaleAxes();
        Plot.replot(QCustomPlot::rpImmediateRefresh);
        Render(Plot, image);
    }

private:
    QCustomPlot Plot;
    QCPGraph* Line = nullptr;
    QCPGraph* Dots = nullptr;
};

class TQtChart {
public:
    // Fills one list and hands it over with replace, which signals the series once instead of once
    // per point.
    explicit TQtChart(int points) {
        Line = new QLineSeries;
        Dots = new QScatterSeries;
        Dots->setMarkerSize(3);
        QList<QPointF> data;
        for (int i = 0; i < points; ++i)
            data.append(FlightPoint(i));
        Line->replace(data);
        Dots->replace(data);
        auto chart = std::make_unique<QChart>();
        chart->addSeries(Line);
        chart->addSeries(Dots);
        chart->addAxis(X, Qt::AlignBottom);
        chart->addAxis(Y, Qt::AlignLeft);
        for (QAbstractSeries* series :
             {static_cast<QAbstractSeries*>(Line), static_cast<QAbstractSeries*>(Dots)}) {
            // An axis can only be attached once it and the series are both in the chart.
            // Unattached, the series would ignore the ranges that Draw sets.
            series->attachAxis(X);
            series->attachAxis(Y);
        }
        View.setChart(chart.release());
        View.resize(Width, Height);
        Count = points;
    }
    void Append(int index) {
        const QPointF p = FlightPoint(index);
        Line->append(p);
        Dots->append(p);
        // Takes index as the highest so far, so rows must be appended in rising order.
        Count = index + 1;
    }
    void Draw(QImage& image) {
        // Needs at least one point. The ranges come from the last point alone, which works because
        // the flight climbs: the point before it can stand at most 6 m higher (8 + 8 of jitter
        // less 10 of climb), well within the 20 m added.
        const QPointF last = FlightPoint(Count - 1);
        X->setRange(0, last.x());
        Y->setRange(0, last.y() + 20);
        Render(View, image);
    }

private:
    QChartView View;
    QLineSeries* Line = nullptr;
    QScatterSeries* Dots = nullptr;
    QValueAxis* X = new QValueAxis;
    QValueAxis* Y = new QValueAxis;
    int Count = 0;
};

template <typename TChart>
void Redraw(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    TChart chart(points);
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        chart.Draw(image);
    state.counters["points"] = points;
}

template <typename TChart>
void AppendAndRedraw(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    TChart chart(points);
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    // The constructor used indices 0 to points - 1, so this is the first free one.
    int next = points;
    for (auto _ : state) {
        // The chart keeps growing: after 100 iterations it holds 500 points more than at the
        // start.
        for (int i = 0; i < RowsPerTick; ++i)
            chart.Append(next++);
        chart.Draw(image);
    }
}

template <typename TChart>
void Build(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The chart dies at the end of each iteration, so the time covers teardown as well as
        // construction, but no drawing.
        TChart chart(points);
        benchmark::DoNotOptimize(&chart);
    }
}

BENCHMARK(Redraw<TCustomPlotChart>)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Redraw<TQtChart>)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendAndRedraw<TCustomPlotChart>)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendAndRedraw<TQtChart>)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Build<TCustomPlotChart>)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Build<TQtChart>)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Widgets need a living QApplication, so it comes before the benchmarks run. It also takes
    // Qt's own options out of argv before the benchmark library reads the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
