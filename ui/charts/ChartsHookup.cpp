// Wiring the Charts window to the main window's flights and pages.
#include "ui/charts/ChartsHookup.h"

#include "ui/EventHandler.h"
#include "ui/FormMain.h"
#include "ui/charts/ChartsForm.h"

namespace {

// Builds a Charts window and makes it follow the main window. The data-file lookup and the two
// soundings are handed over before the page shown picks the source; after that, signals pass on
// changes of rows, flight and page. The lambdas keep references to main, so main must outlive the
// window.
TChartSource SourceOfPage(const TMainForm& main) {
    return main.SavedFlightShown() ? TChartSource::Saved : TChartSource::Live;
}

} // namespace

std::unique_ptr<TChartsForm> MakeChartsWindow(TMainForm& main) {
    auto charts = std::make_unique<TChartsForm>();
    TChartsForm* window = charts.get();
    window->SetDataFiles([&main](TChartSource source) {
        return source == TChartSource::Live ? main.DataFileName() : main.SavedFlight().Path;
    });
    window->SetSoundings(&main.LiveSounding(), &main.SavedSounding());
    window->SetSource(SourceOfPage(main));
    window->SetFlightFiles([&main] { return main.FlightFiles(); });
    // The window is the connection's context object, so Qt drops the connection with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&main, &TMainForm::LiveSoundingChanged, window,
                     Handler([window] { window->LiveChanged(); }));
    QObject::connect(&main, &TMainForm::SavedSoundingChanged, window,
                     Handler([window, &main] { window->SetSavedSounding(&main.SavedSounding()); }));
    QObject::connect(&main, &TMainForm::SavedReplayChanged, window,
                     Handler([window] { window->SavedGrew(); }));
    QObject::connect(&main, &TMainForm::ShownFlightChanged, window,
                     Handler([window, &main] { window->SetSource(SourceOfPage(main)); }));
    return charts;
}
