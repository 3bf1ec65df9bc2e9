// The program's receiver tick with the strip and the waterfall shown: a status line taken into both and
// both painted, as ten times a second while receiving.
#include "bench/QtBenchmarkMain.h"
#include "exchange/StatusChannel.h"
#include "ui/FormReceiver.h"
#include "ui/ReceiverStrip.h"
#include "ui/Waterfall.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

DecoderStatus Line(int n) {
    DecoderStatus status;
    status.Signal = true;
    status.ToneHz = 700.0;
    status.SnrDb = 12.0;
    status.Wpm = 20.0;
    status.LevelDbfs = -6.0;
    status.SpectrumHighHz = 3000.0;
    status.Form = "4BR:_T_P_UVNNNF";
    for (int i = 0; i < 256; ++i)
        status.SpectrumDb.push_back(
            static_cast<float>(-90.0 + 5.0 * std::sin(i * 0.7 + n) + (i == 60 ? 70.0 : 0.0)));
    return status;
}

void ReceiverTick(benchmark::State& state) {
    TReceiverStrip strip;
    TReceiverForm window;
    strip.resize(600, 20);
    strip.show();
    window.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        const DecoderStatus status = Line(n++);
        strip.Show(status);
        window.AddStatus(status);
        strip.repaint();
        window.Waterfall->repaint();
    }
}

} // namespace

BENCHMARK(ReceiverTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
