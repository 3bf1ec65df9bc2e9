// Reference soundings in the Charts window: importing one, remembering it beside the flight's data
// file, refusing a bad file, the standard atmosphere's switch, and the standard-levels table.
#include "support/ScriptedDialogs.h"

#include "sounding/Reference.h"
#include "sounding/Sounding.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/LevelsTable.h"
#include "ui/charts/SkewTDiagram.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Fixed-width station listing with four levels. The 200 hPa row leaves the dew point blank, so
// importing it also shows that a level lacking one value is kept.
constexpr const char* StationList =
    "<html><h2>72520 PIT Pittsburgh Observations at 12Z 16 Dec 2026</h2><pre>\n"
    "   PRES   HGHT   TEMP   DWPT   SKNT\n"
    "    hPa     m      C      C   knot\n"
    " 1000.0    110   12.0    6.0     10\n"
    "  850.0   1480    4.0   -2.0     20\n"
    "  500.0   5600  -22.0  -35.0     40\n"
    "  200.0  11800  -57.0             80\n"
    "</pre></html>\n";

// A climb through the standard atmosphere's troposphere to 11 km, a frame every 6 s.
std::vector<TSoundingSample> Climb() {
    std::vector<TSoundingSample> samples;
    for (int i = 0; i < 400; ++i) {
        // Runs from 100 m to 100 + 399 * 27 = 10,873 m, which the pressure formula below turns
        // into about 1,001 down to 231 mbar. The table tests depend on that span: 1,000 mbar is
        // just inside it and 200 mbar is not.
        const double altitude = 100.0 + i * 27.0;
        samples.push_back({3.5e9 + i * 6.0, altitude, 15.0 - 0.0065 * altitude,
                           1013.25 * std::pow(1.0 - 2.25577e-5 * altitude, 5.25588), 60.0});
    }
    return samples;
}

// Gives each test a finished flight, an empty temporary folder and a Charts window wired to both.
// Tests queue file-chooser answers in Dialogs and read errors back from it, so no real dialog is
// needed.
class ChartsReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // Has to come before the first window is made, because setPath does not affect QSettings
        // objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
        Live.Append(Climb());
        Live.Finish();
        // Only the path is set; the file itself is never created, which lets a test check that
        // importing doesn't write to it.
        DataFile = Folder.filePath(QStringLiteral("flight.txt")).toStdString();
        Charts = MakeCharts();
    }

    std::unique_ptr<TChartsForm> MakeCharts() {
        auto charts = std::make_unique<TChartsForm>();
        // The lambda reads DataFile through this at each call and gives the same path for every
        // source, so a window made here must not outlive the fixture.
        charts->SetDataFiles([this](TChartSource) { return DataFile; });
        charts->SetSoundings(&Live, nullptr);
        return charts;
    }

    QString WriteFile(const char* name, const std::string& text) {
        QString path = Folder.filePath(QString::fromLatin1(name));
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path is handed out.
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }

    QTemporaryDir Folder;
    ScriptedDialogs Dialogs;
    TSounding Live;
    std::string DataFile;
    // Declared last so that it is destroyed first, while Live, whose address it was given, still
    // exists.
    std::unique_ptr<TChartsForm> Charts;
};

TEST_F(ChartsReferenceTest, ImportedSoundingIsDrawnTabledAndRememberedWithTheFlight) {
    Dialogs.ReadFileAnswers.push_back(WriteFile("pit.html", StationList));
    ASSERT_TRUE(Charts->ImportReference());
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();

    // Temperature and dew point dashed on the temperature chart, the station and time in the legends.
    EXPECT_EQ(Charts->TemperatureChart->ReferenceLineCount(), 2u);
    ASSERT_EQ(Charts->SkewTChart->References().size(), 1u);
    EXPECT_EQ(Charts->SkewTChart->References()[0].Name,
              QStringLiteral("72520 PIT Pittsburgh, 12Z 16 Dec 2026"));
    EXPECT_EQ(Charts->SkewTChart->References()[0].Levels.size(), 4u);

    // 1000 to 200 mbar where both go; at 850 mbar the station is 4.0 C, the flight 5.5 C.
    const TLevelsTable* table = Charts->LevelsTable;
    ASSERT_EQ(table->columnCount(), 10);
    EXPECT_EQ(table->Cell(0, 0), QStringLiteral("1,000"));
    // The flight tops out near 231 mbar, so 250 is the last standard level it reaches, although
    // the station goes on to 200.
    EXPECT_EQ(table->Cell(table->rowCount() - 1, 0), QStringLiteral("250"));
    EXPECT_EQ(table->Cell(2, 0), QStringLiteral("850"));
    EXPECT_EQ(table->Cell(2, 5), QStringLiteral("4.0"));
    // The difference is flight minus reference: 5.5 - 4.0 = +1.5.
    EXPECT_EQ(table->Cell(2, 8), QStringLiteral("+1.5"));

    // The side file, never the data file; a window opened later finds it again.
    EXPECT_TRUE(std::filesystem::exists(ReferenceSideFile(DataFile)));
    EXPECT_FALSE(std::filesystem::exists(DataFile));
    const std::unique_ptr<TChartsForm> later = MakeCharts();
    EXPECT_EQ(later->Reference().Legend(), "72520 PIT Pittsburgh, 12Z 16 Dec 2026");
    EXPECT_EQ(later->TemperatureChart->ReferenceLineCount(), 2u);

    // Removing must undo both halves of the import: the side file on disk and what the window
    // shows, with the table back to the flight's own four columns.
    later->RemoveReference();
    EXPECT_FALSE(std::filesystem::exists(ReferenceSideFile(DataFile)));
    EXPECT_EQ(later->TemperatureChart->ReferenceLineCount(), 0u);
    EXPECT_EQ(later->LevelsTable->columnCount(), 4);
}

TEST_F(ChartsReferenceTest, BadFileSaysWhyAndChangesNothing) {
    Dialogs.ReadFileAnswers.push_back(WriteFile("pit.html", StationList));
    ASSERT_TRUE(Charts->ImportReference());
    // The bytes are copied out inside a lambda so that the stream is closed again before the next
    // import could touch the file.
    const std::string remembered = [&] {
        std::ifstream in(ReferenceSideFile(DataFile), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    Dialogs.ReadFileAnswers.push_back(
        WriteFile("note.txt", "Dear class, the launch is moved to Thursday.\n"));
    EXPECT_FALSE(Charts->ImportReference());
    // Fatal on a mismatch, since the lines below index Errors[0].
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("note.txt"))) << Dialogs.Errors[0].toStdString();
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Nothing was imported")));
    EXPECT_EQ(Charts->Reference().Legend(), "72520 PIT Pittsburgh, 12Z 16 Dec 2026");
    std::ifstream in(ReferenceSideFile(DataFile), std::ios::binary);
    // The legend check above covers the reference held in memory; this one shows that the side
    // file is still byte for byte the same.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), remembered);

    // Cancelling the chooser is no error either.
    EXPECT_FALSE(Charts->ImportReference());
    // No answer was queued for this third import, so the count stays at the one error from
    // note.txt.
    EXPECT_EQ(Dialogs.Errors.size(), 1);
}

TEST_F(ChartsReferenceTest, StandardAtmosphereSwitchIsDrawnComparedAndRemembered) {
    EXPECT_EQ(Charts->TemperatureChart->ReferenceLineCount(), 0u);
    EXPECT_EQ(Charts->LevelsTable->columnCount(), 4); // the flight alone
    // No event loop runs between this call and the checks, so the charts and the table must update
    // within setChecked itself.
    Charts->StandardAtmosphereBox->setChecked(true);
    EXPECT_EQ(Charts->TemperatureChart->ReferenceLineCount(), 1u); // it has no dew point
    ASSERT_EQ(Charts->SkewTChart->References().size(), 1u);
    EXPECT_EQ(Charts->SkewTChart->References()[0].Name, QStringLiteral("Standard atmosphere (1976)"));
    // The flight climbed through the standard troposphere: no difference at 500 mbar.
    const TLevelsTable* table = Charts->LevelsTable;
    ASSERT_EQ(table->columnCount(), 10);
    ASSERT_EQ(table->Cell(4, 0), QStringLiteral("500"));
    // A tiny negative difference can round to "-0.0", so the minus sign is dropped before
    // comparing.
    EXPECT_EQ(table->Cell(4, 8).remove(QLatin1Char('-')), QStringLiteral("0.0"));
    // A newly made window must come up with the box already ticked, without anyone setting it
    // there.
    EXPECT_TRUE(MakeCharts()->StandardAtmosphereBox->isChecked());
}

} // namespace
