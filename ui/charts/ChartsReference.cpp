// The Charts window's reference soundings: importing one, remembering it beside the flight's data
// file, the dashed lines on the temperature chart and the skew-T, and the standard-levels table.
#include "sounding/Export.h"
#include "sounding/StandardLevels.h"
#include "ui/UserDialogs.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/LevelsTable.h"
#include "ui/charts/SkewTDiagram.h"

#include <QCheckBox>
#include <QFile>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

namespace {

// Keeps the reference sounding that belongs to the shown flight and passes it to the temperature
// chart, the skew-T and the levels table. FollowShownReference loads it when the data file
// changes; import and removal replace it, write the side file and then call DrawReferences and
// ShowLevels. Both of those read ShownReference and the standard-atmosphere box afresh, so they
// must run after a change to either.
const QColor StandardColour(110, 110, 110);
const QColor ReferenceColour(20, 120, 60);
const QColor ReferenceDewPointColour(90, 150, 200);

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<TSkewTLevel> SkewTLevels(const TReferenceSounding& reference) {
    std::vector<TSkewTLevel> levels;
    for (const TReferenceLevel& level : reference.Levels)
        levels.push_back({level.Pressure, level.Temperature, level.DewPoint, level.Height});
    return levels;
}

} // namespace

std::string TChartsForm::ShownDataFile() const {
    return DataFiles ? DataFiles(Shown) : std::string();
}

// The shown flight's remembered reference, read once per data file; a damaged side file is named in
// the status bar and nothing is drawn for it.
void TChartsForm::FollowShownReference() {
    const std::string dataFile = ShownDataFile();
    // ReferenceOf is unset until the first call, which differs from holding an empty name, so the
    // first call goes on even for a flight with no data file.
    if (ReferenceOf == dataFile)
        return;
    // Noted before loading, so a side file that fails to load is reported once and not read again
    // on the next call; the reference then stays empty.
    ReferenceOf = dataFile;
    ShownReference = {};
    if (dataFile.empty())
        return;
    try {
        ShownReference = LoadReferenceSideFile(dataFile);
    } catch (const EReferenceError& error) {
        statusBar()->showMessage(ToQString(error.what()));
    }
}

bool TChartsForm::ImportReference() {
    const QString chosen = UserDialogs().ChooseFileToRead(
        this, QStringLiteral("Import reference sounding"), QString(),
        QStringLiteral(
            "Sounding text lists and CSV files (*.txt *.html *.htm *.csv *.TXT *.CSV);;All files (*)"));
    if (chosen.isEmpty())
        return false;
    TReferenceSounding reference;
    try {
        reference = LoadReferenceSounding(QFile::encodeName(chosen).toStdString());
    } catch (const EReferenceError& error) {
        UserDialogs().Error(this, ToQString(error.what()));
        return false;
    }
    // Marks the current data file as looked up before the import is stored. Otherwise the next
    // FollowShownReference would see a new file name and replace the import with what the side
    // file holds.
    FollowShownReference();
    ShownReference = std::move(reference);
    const std::string dataFile = ShownDataFile();
    // With no data file the import is shown but not written, and it is dropped once
    // FollowShownReference meets a different name.
    if (!dataFile.empty()) {
        try {
            SaveReferenceSideFile(dataFile, ShownReference);
        } catch (const EExportError& error) {
            UserDialogs().Error(this, QStringLiteral("The reference is shown, but it could not be remembered "
                                                     "with the flight: %1")
                                          .arg(ToQString(error.what())));
        }
    }
    DrawReferences();
    ShowLevels();
    return true;
}

void TChartsForm::RemoveReference() {
    // Without this, a later lookup could load the old reference again if writing the side file
    // below failed.
    FollowShownReference();
    ShownReference = {};
    if (const std::string dataFile = ShownDataFile(); !dataFile.empty()) {
        try {
            SaveReferenceSideFile(dataFile, ShownReference);
        } catch (const EExportError& error) {
            UserDialogs().Error(this, ToQString(error.what()));
        }
    }
    DrawReferences();
    ShowLevels();
}

void TChartsForm::ShowStandardAtmosphere(bool shown) {
    SaveStandardAtmosphereShown(shown);
    DrawReferences();
    ShowLevels();
}

const TReferenceSounding* TChartsForm::TableReference() const {
    if (!ShownReference.Empty())
        return &ShownReference;
    return StandardAtmosphereBox->isChecked() ? &StandardAtmosphereSounding() : nullptr;
}

void TChartsForm::DrawReferences() {
    const TDisplayUnits& u = DisplayUnits;
    std::vector<TFlightPlot::TReferenceLine> lines;
    std::vector<TSkewTReference> traces;
    const auto add = [&](const TReferenceSounding& reference, const QColor& colour, bool withDewPoint) {
        const QString name = ToQString(reference.Legend());
        TFlightPlot::TReferenceLine temperature{name, colour, {}};
        TFlightPlot::TReferenceLine dewPoint{
            name + QStringLiteral(", dew point"), ReferenceDewPointColour, {}};
        for (const TReferenceLevel& level : reference.Levels) {
            // Heights and temperatures are converted for the temperature chart here, while
            // SkewTLevels passes the reference's own values on unconverted.
            const double height = u.AltitudeValue(level.Height);
            temperature.Points.emplace_back(u.TemperatureValue(level.Temperature), height);
            dewPoint.Points.emplace_back(u.TemperatureValue(level.DewPoint), height);
        }
        lines.push_back(std::move(temperature));
        if (withDewPoint)
            lines.push_back(std::move(dewPoint));
        traces.push_back({name, colour, SkewTLevels(reference)});
    };
    if (StandardAtmosphereBox->isChecked())
        add(StandardAtmosphereSounding(), StandardColour, false);
    // The dew-point line is added when at least one level has a finite dew point; without one it
    // would be a legend entry with no line.
    if (!ShownReference.Empty())
        add(ShownReference, ReferenceColour,
            std::any_of(ShownReference.Levels.begin(), ShownReference.Levels.end(),
                        [](const TReferenceLevel& level) { return std::isfinite(level.DewPoint); }));
    // SetReferenceLines does not redraw, so FitAndRedraw follows. Reference points do not widen
    // the chart's bounds: the axes still fit the flight.
    TemperatureChart->SetReferenceLines(lines);
    TemperatureChart->FitAndRedraw();
    SkewTChart->SetReferences(std::move(traces));
}

void TChartsForm::ShowLevels() {
    const TSounding* sounding = ShownSounding();
    const TReferenceSounding* reference = TableReference();
    if (sounding == nullptr) {
        LevelsTable->Show({}, DisplayUnits, {});
        return;
    }
    // With no reference the flight is compared with an empty one, and the name passed along is
    // empty.
    LevelsTable->Show(CompareAtStandardLevels(*sounding, reference ? *reference : TReferenceSounding{}),
                      DisplayUnits, reference ? ToQString(reference->Legend()) : QString());
}
