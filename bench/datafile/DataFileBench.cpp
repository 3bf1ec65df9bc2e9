// Loading a saved flight of a million data lines, compared with reading and splitting the same file,
// and appending ten lines per call with the sync to disk.
//
//   datafile_bench                     runs the benchmarks on a generated file
//   datafile_bench --make PATH [N]     writes a saved flight of N (1,000,000) data lines
//   datafile_bench --load PATH         loads it once and prints the rows and the peak memory
//   datafile_bench --baseline PATH     only reads it and splits it into lines and fields
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileWriter.h"

namespace {

const char* const Config = "4BR:TPUVNNNF";
constexpr long DefaultLines = 1000000;

TUlvaneResult ConfigRecord() {
    TUlvaneResult config;
    config.SetConfigString(Config);
    return config;
}

// A plausible ascent: one frame a second, pressure falling, temperature dropping.
void MakeFrame(const TUlvaneResult& config, long n, TUlvaneResult& record) {
    record.Assign(config);
    record.Time = 46000.25 + static_cast<double>(n) / 86400.0;
    record.Values[1] = 15.0 - static_cast<double>(n % 7000) * 0.01;
    record.Values[2] = 1013.0 - static_cast<double>(n % 9000) * 0.1;
    record.Values[3] = 30.0 + static_cast<double>(n % 50);
    record.Values[4] = 2.5 + static_cast<double>(n % 100) * 0.001;
    record.Values[8] = 8000.0 + static_cast<double>(n % 300);
    record.RawData = "1A23FF1900C81F40";
}

void MakeSavedFlight(const std::string& path, long lines) {
    const TUlvaneResult config = ConfigRecord();
    WriteDataFileHeader(path, config, 1523.0);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    TUlvaneResult record;
    for (long n = 0; n < lines; ++n) {
        MakeFrame(config, n, record);
        out << record.GetDataLine() << "\r\n";
    }
}

// The least any loader does: the whole file read, cut into lines and each line into fields.
std::size_t ReadAndSplit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::filesystem::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::size_t fieldCount = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        fieldCount += SplitString("\t", bytes.substr(start, end - start)).size();
        start = end + ((bytes.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    return fieldCount;
}

// The generated saved flight, made on first use and removed at the end.
std::string GeneratedFile;

std::string BenchFile() {
    if (GeneratedFile.empty()) {
        GeneratedFile = (std::filesystem::temp_directory_path() /
                         ("caldrine-bench-" + std::to_string(::getpid()) + ".txt"))
                            .string();
        MakeSavedFlight(GeneratedFile, DefaultLines);
    }
    return GeneratedFile;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Both runs in every iteration, so that the ratio compares like with like on a shared machine.
void LoadVersusBaseline(benchmark::State& state) {
    const std::string path = BenchFile();
    double baseline = 0.0;
    double load = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadAndSplit(path));
        const auto t1 = std::chrono::steady_clock::now();
        const TLoadedDataFile loaded = LoadDataFile(path);
        benchmark::DoNotOptimize(loaded);
        const auto t2 = std::chrono::steady_clock::now();
        baseline += Seconds(t1 - t0);
        load += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
        if (loaded.Rows.size() != static_cast<std::size_t>(DefaultLines))
            state.SkipWithError("wrong row count");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["load_s"] = load / n;
    state.counters["baseline_s"] = baseline / n;
    state.counters["ratio"] = load / baseline;
}
BENCHMARK(LoadVersusBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void AppendTenLines(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("caldrine-append-" + std::to_string(::getpid()) + ".txt"))
            .string();
    const TUlvaneResult config = ConfigRecord();
    WriteDataFileHeader(path, config, 0.0);
    TDataFileWriter writer;
    writer.Start(path);
    TUlvaneResultList records;
    for (long n = 0; n < 10; ++n) {
        records.push_back(std::make_unique<TUlvaneResult>());
        MakeFrame(config, n, *records.back());
    }
    for (auto _ : state) {
        if (writer.Append(records).Status != TAppendStatus::Written)
            state.SkipWithError("append failed");
    }
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}
BENCHMARK(AppendTenLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

rusage Usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "--make") {
        MakeSavedFlight(argv[2], argc >= 4 ? std::atol(argv[3]) : DefaultLines);
        return 0;
    }
    if (mode == "--baseline") {
        const double cpu0 = CpuSeconds(Usage());
        const std::size_t fields = ReadAndSplit(argv[2]);
        std::printf("fields %zu  read and split: processor %.3f s\n", fields, CpuSeconds(Usage()) - cpu0);
        return 0;
    }
    if (mode == "--load") {
        // Wall time suffers on a shared machine; the processor time shows the work itself.
        const double cpu0 = CpuSeconds(Usage());
        const auto t0 = std::chrono::steady_clock::now();
        const TLoadedDataFile loaded = LoadDataFile(argv[2]);
        const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
        const rusage after = Usage();
        std::printf("rows %zu  load %.3f s (processor %.3f s)  peak %.1f MB\n", loaded.Rows.size(), seconds,
                    CpuSeconds(after) - cpu0, static_cast<double>(after.ru_maxrss) / 1024.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!GeneratedFile.empty())
        std::filesystem::remove(GeneratedFile);
    return 0;
}
