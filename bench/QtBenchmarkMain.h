// The main of the benchmarks that need a Qt application.
#pragma once

#include <QApplication>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

// Runs the registered benchmarks in an application of type TApplication: on the offscreen platform
// unless the caller chose one, and with Qt's test paths, so that the settings of whoever runs them
// stay untouched.
template <typename TApplication = QApplication>
int RunQtBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
