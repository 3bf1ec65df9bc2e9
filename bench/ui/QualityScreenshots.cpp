// Draws the screenshots of docs/ that show a whole saved flight: its skew-T, and its doubtful values in the
// grid and the charts after wrong digits were put into a copy of it.
// Usage: caldrine_quality_screenshots FLIGHT_DATA_FILE [OUTPUT_FOLDER], on a display (xvfb-run will do).
#include "support/ScriptedDialogs.h"

#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/StringGrid.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/SkewTDiagram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Settle(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    Settle(300);
    const QString path = folder.filePath(name);
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The flight with a digit changed in a few values, as a misheard frame brings them: a temperature, a
// pressure during the ascent and a humidity.
QByteArray WithWrongDigits(const QByteArray& flight) {
    QList<QByteArray> lines = flight.split('\n');
    const auto change = [&](int line, int field, const QByteArray& value) {
        QList<QByteArray> fields = lines[line].split('\t');
        fields[field] = value;
        lines[line] = fields.join('\t');
    };
    change(4 + 60, 2, "-31.4");
    change(4 + 64, 3, "512.9");
    change(4 + 70, 4, "17.5");
    return lines.join('\n');
}

} // namespace

int main(int argc, char** argv) {
    TCaldrineApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: caldrine_quality_screenshots FLIGHT_DATA_FILE [OUTPUT_FOLDER]\n");
        return 2;
    }
    const QString flight = QString::fromLocal8Bit(argv[1]);
    const QDir output(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("docs"));
    ScriptedDialogs dialogs;
    TForms forms;
    TMainForm& main = *forms.Main;
    main.resize(1000, 640);
    main.show();
    Settle(500);

    // The whole flight's skew-T.
    dialogs.SavedFileAnswers.push_back(flight);
    main.LoadMenuItemClick();
    main.ChartsMenuItemClick();
    TChartsForm& charts = *main.ChartsWindow();
    charts.resize(1180, 800);
    charts.ChartTabs->setCurrentWidget(charts.SkewTChart);
    bool ok = Save(charts, output, QStringLiteral("charts-skew-t-full-flight.png"));

    // The same flight with wrong digits: the grid around the first, and the charts.
    QTemporaryDir folder;
    QFile source(flight);
    QFile changed(folder.filePath(QStringLiteral("flight-with-wrong-digits.txt")));
    if (!source.open(QIODevice::ReadOnly) || !changed.open(QIODevice::WriteOnly))
        return 1;
    changed.write(WithWrongDigits(source.readAll()));
    changed.close();
    dialogs.SavedFileAnswers.push_back(changed.fileName());
    main.LoadMenuItemClick();
    // The cursor on a row near the marks, not on one: its highlight would hide the mark.
    main.SavedDataGrid->SetTopRow(56);
    main.SavedDataGrid->SetRow(58);
    // No decoder runs for a saved flight; its notice is not what the picture is about.
    main.statusBar()->clearMessage();
    ok = Save(main, output, QStringLiteral("doubtful-grid.png")) && ok;
    charts.ChartTabs->setCurrentWidget(charts.TemperatureChart);
    ok = Save(charts, output, QStringLiteral("doubtful-charts.png")) && ok;
    charts.ChartTabs->setCurrentWidget(charts.AltitudeChart);
    ok = Save(charts, output, QStringLiteral("doubtful-altitude.png")) && ok;
    return ok ? 0 : 1;
}
