// Gathering what a report shows and writing it safely.
#include "ui/report/FlightReportFile.h"

#include "sounding/Export.h"
#include "sounding/FlightSounding.h"
#include "sounding/OutputGuard.h"
#include "ui/QtText.h"
#include "ui/Settings.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/SkewTDiagram.h"
#include "ui/report/ReportPdf.h"

#include <QLocale>
#include <QSettings>
#include <ostream>

namespace {

// Draws a flight's report as a PDF and writes it to a file, for a caller that holds a flight or
// for the command line. RunReportCommand checks the output path, loads the data, lays the
// request's fields over the remembered title and passes both to WriteFlightReport, which takes its
// charts from a hidden form. The title's place and class last between runs in the settings store,
// under the two keys here.
const QString PlaceKey = QStringLiteral("Report/Place");
const QString ClassKey = QStringLiteral("Report/Class");

// Nothing is drawn here: each entry is a function that draws its chart when called. The functions
// point into the form, so it must outlive them.
TReportCharts ChartsOf(TChartsForm& form) {
    const auto plot = [](TFlightPlot* chart) {
        return [chart](QCPPainter& painter, const QSize& size) { chart->DrawTo(painter, size); };
    };
    return {{TReportBlock::AltitudeChart, plot(form.AltitudeChart)},
            {TReportBlock::TemperatureChart, plot(form.TemperatureChart)},
            {TReportBlock::HumidityChart, plot(form.HumidityChart)},
            {TReportBlock::PressureChart, plot(form.PressureChart)},
            {TReportBlock::SkewT,
             [&form](QCPPainter& painter, const QSize& size) { form.SkewTChart->DrawTo(painter, size); }}};
}

} // namespace

void WriteFlightReport(const std::string& path, const TFlightToExport& flight, const TReportTitle& title) {
    // The charts of a Charts window that is never shown: the report draws what the window would.
    TChartsForm form;
    // Gives the flight's own file whichever source is asked for. The flight is held by reference
    // here and by pointer below, which works because the form is local and goes first.
    form.SetDataFiles([&flight](TChartSource) { return flight.DataFile; });
    form.SetSoundings(nullptr, &flight.Sounding);
    form.SetSource(TChartSource::Saved);
    const TReferenceSounding* reference = form.TableReference();
    // Without a reference an empty one stands in, so the flight's levels still go through the same
    // comparison, and the legend below is empty.
    const std::vector<TLevelComparison> levels =
        CompareAtStandardLevels(flight.Sounding, reference != nullptr ? *reference : TReferenceSounding{});
    const QLocale locale;
    const TFlightReport report = BuildFlightReport(
        {flight.Sounding, flight.DataFile, flight.ModelName, levels,
         reference != nullptr ? reference->Legend() : std::string(), form.Units(), DecimalPointOf(locale)},
        title);
    const QByteArray document = DrawReportPdf(report, ChartsOf(form), ReportPageSize(locale));
    // An empty document counts as a failed drawing. Throwing before WriteFileSafely leaves a file
    // already at the path as it was.
    if (document.isEmpty())
        throw EExportError("The report could not be drawn for " + path + ".");
    WriteFileSafely(path, [&](std::ostream& out) {
        out.write(document.constData(), static_cast<std::streamsize>(document.size()));
    });
}

TReportTitle RememberedReportTitle() {
    const auto store = Settings::Store();
    TReportTitle title;
    title.Place = store->value(PlaceKey).toString().toStdString();
    title.ClassName = store->value(ClassKey).toString().toStdString();
    return title;
}

void RememberReportTitle(const TReportTitle& title) {
    const auto store = Settings::Store();
    store->setValue(PlaceKey, ToQString(title.Place));
    store->setValue(ClassKey, ToQString(title.ClassName));
}

int RunReportCommand(const TReportRequest& request, std::ostream& err) {
    // Checked before the load, with the data file named as an input that the report must not
    // replace.
    if (const std::string refusal = OverwriteRefusal(request.Output, {request.DataFile}); !refusal.empty()) {
        err << refusal << " Name another output file.\n";
        return 1;
    }
    try {
        const TLoadedSounding loaded = LoadSoundingFile(request.DataFile);
        if (loaded.File.Outcome != TLoadOutcome::Loaded)
            throw EDataFileError(LoadOutcomeMessage(loaded.File.Outcome));
        // A file can load and still hold no rows, so this is tested apart from the outcome.
        if (loaded.Sounding.Points().empty())
            throw EDataFileError("The data file holds no rows: there is nothing to report.");
        TReportTitle title = RememberedReportTitle();
        // An absent field keeps the remembered value, but one given as empty replaces it: with
        // "Hill" remembered, no place gives "Hill" and an empty place gives "". The merged title
        // is not stored, so the request changes nothing for later reports.
        title.Place = request.Place.value_or(title.Place);
        title.ClassName = request.ClassName.value_or(title.ClassName);
        title.Date = request.Date.value_or(std::string());
        title.Notes = request.Notes.value_or(std::string());
        WriteFlightReport(request.Output,
                          {loaded.Sounding, request.DataFile, loaded.File.Config.GetModelName(),
                           loaded.File.LaunchElevation},
                          title);
    } catch (const EDataFileError& error) {
        err << error.what() << '\n';
        return 1;
    } catch (const EExportError& error) {
        err << error.what() << '\n';
        return 1;
    }
    return 0;
}
