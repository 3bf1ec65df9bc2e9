// The main window with 100,000 flight rows: the cost of a tick that adds 5 rows, the memory of the rows,
// and a 1,000,000-line saved file on the Saved Data page.
#include "bench/PeakMemory.h"
#include "bench/QtBenchmarkMain.h"
#include "support/ScriptedDialogs.h"

#include "codec/CommonUtilities.h"
#include "reception/UlvaneReceiver.h"
#include "ui/Application.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/StringGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <iomanip>
#include <malloc.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string Frame = "/1A23FF1900C81F40/";

// The exchange-library double from the reception tests, beside this program: its queue is the decoder.
class TQueuedDecoder {
public:
    TQueuedDecoder() {
        Path =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/libexchange_double.so")).toStdString();
        Handle = dlopen(Path.c_str(), RTLD_NOW);
        if (Handle == nullptr)
            throw std::runtime_error("build exchange_double first: " + std::string(dlerror()));
        Queue = reinterpret_cast<void (*)(const std::int32_t*, std::int32_t)>(
            dlsym(Handle, "ExchangeDoubleQueue"));
    }
    ~TQueuedDecoder() { dlclose(Handle); }
    TQueuedDecoder(const TQueuedDecoder&) = delete;
    TQueuedDecoder& operator=(const TQueuedDecoder&) = delete;

    void Send(const std::string& text) {
        std::vector<std::int32_t> symbols(text.begin(), text.end());
        Queue(symbols.data(), static_cast<std::int32_t>(symbols.size()));
    }
    std::string Path;

private:
    void* Handle = nullptr;
    void (*Queue)(const std::int32_t*, std::int32_t) = nullptr;
};

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

QString ScratchFolder() {
    // tmpfs where there is one, so that the benchmark measures the window and not the disk's fsync.
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// Both the main heap and the blocks malloc maps on their own (every large vector).
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The processor time of this thread alone: other programs on a busy machine do not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A main window capturing under 4BR:TPUVNNNF with rows already in its flight grids.
struct TCapturingWindow {
    explicit TCapturingWindow(int rows) {
        ReceiverFactory() = [path = Decoder.Path] { return std::make_unique<TUlvaneReceiver>(path); };
        Forms = std::make_unique<TForms>();
        Main = Forms->Main.get();
        Main->show();
        Main->TelemetryTimer->stop();
        // The flight is configured as a user configures it: Run, the flight dialog's OK, a file name.
        Dialogs.NewFileAnswers.push_back(Folder.filePath(QStringLiteral("bench.txt")));
        Main->RunButtonClick();
        Forms->ConfigureFlight->Config.SetConfigString("4BR:TPUVNNNF");
        Forms->ConfigureFlight->ElevationEdit->setText(QStringLiteral("100"));
        Forms->ConfigureFlight->OkButtonClick();
        if (Main->State() != asRunning)
            throw std::runtime_error("the flight did not start");
        const std::size_t before = HeapInUse();
        for (int done = 0; done < rows; done += 1000) {
            Decoder.Send(Repeat(Frame, 1000));
            Main->TelemetryTimerTimer();
        }
        RowBytes = HeapInUse() - before;
        QCoreApplication::processEvents();
    }

    ScriptedDialogs Dialogs;
    TQueuedDecoder Decoder;
    QTemporaryDir Folder{ScratchFolder() + QStringLiteral("/caldrine-bench-XXXXXX")};
    std::unique_ptr<TForms> Forms;
    TMainForm* Main = nullptr;
    std::size_t RowBytes = 0;
};

// One tick that receives 5 data frames: poll, append to the file, altitudes, both grids, scrolling.
void BM_TickAddingFiveRows(benchmark::State& state) {
    TCapturingWindow window(100000);
    const std::string five = Repeat(Frame, 5);
    const bool repaint = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.Decoder.Send(five);
        state.ResumeTiming();
        window.Main->TelemetryTimerTimer();
        if (repaint)
            QCoreApplication::processEvents();
    }
    state.counters["rows"] = window.Main->CurrentDataGrid->RowCount();
    state.SetLabel(repaint ? "with layout and repaint" : "tick handler only");
}
BENCHMARK(BM_TickAddingFiveRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

// The poll alone, to be taken from the tick's figure.
void BM_PollFiveFrames(benchmark::State& state) {
    TQueuedDecoder decoder;
    TUlvaneReceiver receiver(decoder.Path);
    TUlvaneResult config;
    config.SetConfigString("4BR:TPUVNNNF");
    const std::string five = Repeat(Frame, 5);
    TUlvaneResultList records;
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        decoder.Send(five);
        state.ResumeTiming();
        receiver.Poll(config, records, text);
    }
}
BENCHMARK(BM_PollFiveFrames)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Heap taken by 100,000 flight rows, shown in both flight grids.
void BM_MemoryOf100000FlightRows(benchmark::State& state) {
    for (auto _ : state) {
        TCapturingWindow window(100000);
        state.counters["MB"] = static_cast<double>(window.RowBytes) / 1e6;
    }
}
BENCHMARK(BM_MemoryOf100000FlightRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// A steady ascent, one row a second. A noisy flight's humidity jumps by up to 19 %RH between rows,
// so that quality control doubts about half of them: the most marks a file can bring.
void WriteSavedFile(const std::string& path, int lines, bool noisy) {
    std::ofstream file(path, std::ios::binary);
    file << "Ulvane data\t4B\r\nConfiguration\t4BR:_T_P_UVNNNF\r\nLaunch Elevation (m):\t100\r\n"
         << "Raw Time\tTime\tTemperature (C)\tPressure (mbar)\tHumidity (%RH)\tVoltage (V)\tFrequency "
            "(Hz)\r\n";
    std::mt19937 random(1);
    // The raw time needs ten digits to tell seconds apart.
    file << std::setprecision(10);
    for (int i = 0; i < lines; ++i) {
        const double pressure = 1013.0 - 1000.0 * i / lines;
        const long humidity =
            noisy ? 40 + static_cast<long>(random() % 20)
                  : 60 + std::lround(30.0 * std::sin(i / 30000.0)) + static_cast<long>(random() % 3) - 1;
        file << 39784.5 + i / 86400.0 << "\t12:00:00\t" << 15.0 - 0.0005 * i / 10 << '\t' << pressure << '\t'
             << humidity << "\t3.3\t8000\t1A23FF1900C81F40\r\n";
    }
}

// A saved flight of 1,000,000 data lines: loading it, then scrolling the grid to random places.
void BM_SavedFileOfAMillionLines(benchmark::State& state) {
    QTemporaryDir folder(ScratchFolder() + QStringLiteral("/caldrine-bench-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("million.txt"));
    WriteSavedFile(path.toStdString(), 1000000, state.range(0) != 0);
    ScriptedDialogs dialogs;
    ReceiverFactory() = []() -> std::unique_ptr<TUlvaneReceiver> { throw ECwGetError("no decoder"); };
    TMainForm main;
    main.show();
    QCoreApplication::processEvents();

    dialogs.SavedFileAnswers.push_back(path);
    ResetPeakMemory();
    const double residentBefore = PeakMemoryMB();
    const auto loadStart = std::chrono::steady_clock::now();
    const double loadCpuStart = ThreadSeconds();
    main.LoadMenuItemClick();
    QCoreApplication::processEvents();
    const double loadCpuSeconds = ThreadSeconds() - loadCpuStart;
    const double loadSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    const double peakGrowth = PeakMemoryMB() - residentBefore;
    const std::size_t heap = HeapInUse();
    const auto fontStart = std::chrono::steady_clock::now();
    main.ChangeFontSize(4);
    QCoreApplication::processEvents();
    const double fontSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fontStart).count();

    std::mt19937 random(2);
    TStringGrid& grid = *main.SavedDataGrid;
    for (auto _ : state) {
        grid.SetTopRow(1 + static_cast<int>(random() % static_cast<unsigned>(grid.RowCount() - 1)));
        grid.viewport()->repaint();
    }
    state.counters["rows"] = grid.RowCount() - 1;
    state.counters["load_s"] = loadSeconds;
    state.counters["load_cpu_s"] = loadCpuSeconds;
    state.counters["load_peak_MB"] = peakGrowth;
    state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
    state.counters["font_change_s"] = fontSeconds;
    state.SetLabel("time per scroll and repaint");
}
BENCHMARK(BM_SavedFileOfAMillionLines)
    ->ArgName("noisy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<TCaldrineApplication>(argc, argv);
}
