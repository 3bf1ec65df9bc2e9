// Draws the screenshots of docs/: the main window idle and during a simulated flight, the About box and
// the Charts window.
// Run it through bench/ui/screenshots.sh, which starts the decoder program it listens to.
#include "support/ScriptedDialogs.h"

#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/GlyphButton.h"
#include "ui/StringGrid.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/SkewTDiagram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Lets the windows run, ticking the telemetry faster than once a second, until done() or the time is up.
bool RunUntil(TMainForm& main, const std::function<bool()>& done, int seconds) {
    // The telemetry is ticked by hand about every 100 ms, with window events served in between.
    // done() is asked before the first tick, so a condition that already holds returns at once,
    // without a tick.
    const QDeadlineTimer deadline(seconds * 1000);
    while (!done() && !deadline.hasExpired()) {
        QDeadlineTimer pause(100);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        main.TelemetryTimerTimer();
    }
    // Asked once more, so that a condition met by the very last tick counts although the time is
    // up.
    return done();
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name);
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    TCaldrineApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    ScriptedDialogs dialogs;
    // Declared before the forms, so it is destroyed after them: the flight's file keeps its folder
    // for as long as a window may use it.
    QTemporaryDir folder;
    TForms forms;
    TMainForm& main = *forms.Main;
    main.show();
    if (!main.CwGetAvailable()) {
        std::fprintf(stderr, "no decoder listens: start caldrine-cw first\n");
        return 1;
    }
    // From here on the ticks come from RunUntil alone.
    main.TelemetryTimer->stop();
    // A condition that never holds turns RunUntil into a plain wait of two seconds with ticks; its
    // false result means nothing here.
    RunUntil(
        main, [] { return false; }, 2);
    bool ok = Save(main, output, QStringLiteral("main-window-idle.png"));

    main.RunButton->click();
    forms.ConfigureFlight->AutomaticButton->click();
    // Running out of time ends the program here, unlike in the later waits: a click on a disabled
    // OK button does nothing, so no flight could be configured.
    if (!RunUntil(
            main, [&] { return forms.AutoConfigure->OkButton->isEnabled(); }, 60)) {
        std::fprintf(stderr, "automatic detection did not succeed\n");
        return 1;
    }
    forms.AutoConfigure->OkButton->click();
    // The file name must be queued before the dialog's OK is clicked, because the click runs its
    // handler before it returns.
    dialogs.NewFileAnswers.push_back(folder.filePath(QStringLiteral("flight.txt")));
    forms.ConfigureFlight->ElevationEdit->setText(QStringLiteral("150"));
    forms.ConfigureFlight->OkButton->click();
    // The grid has two rows beyond its data rows, so this waits for 30 rows of data. After 120
    // seconds the picture is taken with whatever rows there are.
    RunUntil(
        main, [&] { return main.CurrentDataGrid->RowCount() >= 2 + 30; }, 120);
    // Save stands left of && so that a picture is still drawn after an earlier one failed; ok
    // stays false once any has failed.
    ok = Save(main, output, QStringLiteral("main-window.png")) && ok;

    main.AboutMenuItemClick();
    ok = Save(*forms.About, output, QStringLiteral("about-box.png")) && ok;
    forms.About->hide();

    // The charts once the flight has passed the tropopause.
    main.ChartsMenuItemClick();
    TChartsForm& charts = *main.ChartsWindow();
    charts.resize(1180, 760);
    // The altitude is not finite until a tropopause is found. Running out of time only prints a
    // notice: the charts are drawn all the same and the exit code does not change.
    if (!RunUntil(
            main, [&] { return std::isfinite(main.LiveSounding().Summary().TropopauseAltitude); }, 600))
        std::fprintf(stderr, "the flight found no tropopause in time\n");
    RunUntil(
        main, [] { return false; }, 5);
    charts.ChartTabs->setCurrentWidget(charts.TemperatureChart);
    ok = Save(charts, output, QStringLiteral("charts-window.png")) && ok;
    charts.ChartTabs->setCurrentWidget(charts.AltitudeChart);
    ok = Save(charts, output, QStringLiteral("charts-altitude.png")) && ok;
    charts.ChartTabs->setCurrentWidget(charts.SkewTChart);
    ok = Save(charts, output, QStringLiteral("charts-skew-t.png")) && ok;
    return ok ? 0 : 1;
}
