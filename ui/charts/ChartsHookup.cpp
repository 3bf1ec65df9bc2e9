// Wiring the Charts window to the main window's flights and pages.
#include "ui/charts/ChartsHookup.h"

#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/charts/ChartsForm.h"

#include <QTabWidget>
#include <exception>
#include <functional>

namespace {

// A slot that reports what it raises instead of letting it cross the signal's emission.
std::function<void()> Reporting(std::function<void()> call) {
    return [call = std::move(call)] {
        try {
            call();
        } catch (const std::exception& error) {
            ReportUncaughtError(QString::fromUtf8(error.what()));
        }
    };
}

TChartSource SourceOfPage(const TMainForm& main) {
    return main.PageControl1->currentWidget() == main.SavedDataSheet ? TChartSource::Saved : TChartSource::Live;
}

} // namespace

std::unique_ptr<TChartsForm> MakeChartsWindow(TMainForm& main) {
    auto charts = std::make_unique<TChartsForm>();
    TChartsForm* window = charts.get();
    window->SetSoundings(&main.LiveSounding(), &main.SavedFlight().Sounding);
    window->SetSource(SourceOfPage(main));
    QObject::connect(&main, &TMainForm::LiveSoundingChanged, window, Reporting([window] { window->LiveChanged(); }));
    QObject::connect(&main, &TMainForm::SavedSoundingChanged, window,
                     Reporting([window] { window->SavedChanged(); }));
    QObject::connect(main.PageControl1, &QTabWidget::currentChanged, window,
                     Reporting([window, &main] { window->SetSource(SourceOfPage(main)); }));
    return charts;
}
