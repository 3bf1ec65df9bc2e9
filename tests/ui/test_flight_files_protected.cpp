// No dialog saves over a flight: the export, chart and new-data-file dialogs refuse the data files
// being captured or shown and any other data file, say why, and ask again.
#include "support/MainWindowFixture.h"

#include "ui/charts/ChartsForm.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>

using FlightFilesProtectedTest = MainWindowFixture;

namespace {

// A file that cannot be opened reads as an empty string, so a non-empty result proves that the
// file exists as well as that something was written to it.
std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The bytes go out untranslated, so the CRLF endings survive, and the file closes on return,
// before the application opens it. A failed assertion leaves this helper, not the test that called
// it.
void WriteAll(const QString& path, const std::string& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.data(), static_cast<qint64>(content.size()));
}

// Four heading lines and one data row. The title line matters most here: it is what lets a file
// that is neither captured nor loaded be recognised as a flight.
const std::string OlderFlight = "Ulvane data\t4B\r\n"
                                "Configuration\t4BR:TPUVNNNF\r\n"
                                "Launch Elevation (m):\t120\r\n"
                                "Raw Time\tTime\tT\tP\tU\tV\tF\r\n"
                                "46372.5\t12:00:00\t10.0\t1000.0\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n";

class Protected : public FlightFilesProtectedTest {
protected:
    // A live flight in flight.txt with two rows, and an older flight in older.txt.
    void SetUp() override {
        FlightFilesProtectedTest::SetUp();
        WriteAll(Older, OlderFlight);
        StartFlight(FlightConfigString, QStringLiteral("120"), Live);
        Tick("/" + DataFrame + "/");
        Tick("/" + LowerPressureFrame + "/");
        // Taken after both ticks, because a frame captured later lengthens the file and would
        // break the byte comparison in ExpectTwoRefusalsAndFlightsIntact.
        LiveBytes = ReadAll(Live);
        // rfind from position 0 is a prefix test. Without it, an unreadable flight file would give
        // two empty strings that compare equal, and the later checks would pass for nothing.
        ASSERT_EQ(LiveBytes.rfind("Ulvane data\t", 0), 0u);
    }

    // Expects the dialog to have been answered with Live first and Older second, since the
    // messages are matched by position. Errors must be empty when a round starts, or the count of
    // two is wrong.
    void ExpectTwoRefusalsAndFlightsIntact() {
        ASSERT_EQ(Dialogs.Errors.size(), 2) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("data file of a flight being captured")))
            << Dialogs.Errors[0].toStdString();
        EXPECT_TRUE(Dialogs.Errors[1].contains(QStringLiteral("begins like a data file")))
            << Dialogs.Errors[1].toStdString();
        EXPECT_TRUE(Dialogs.Errors[1].contains(QStringLiteral("choose another name")));
        EXPECT_EQ(ReadAll(Live), LiveBytes);
        EXPECT_EQ(ReadAll(Older), OlderFlight);
    }

    // Both paths are set while the fixture is constructed, before SetUp runs, so PathInFolder has
    // to work as soon as the base class is built.
    const QString Live = PathInFolder(QStringLiteral("flight.txt"));
    const QString Older = PathInFolder(QStringLiteral("older.txt"));
    std::string LiveBytes;
};

} // namespace

TEST_F(Protected, ExportDialogAsksAgainForTheFlightsOwnFileOrAnotherFlight) {
    for (QAction* item : {Main->ExportSoundingMenuItem, Main->ExportCsvMenuItem}) {
        Dialogs.Errors.clear();
        const QString out = PathInFolder(item == Main->ExportCsvMenuItem ? QStringLiteral("out.csv")
                                                                         : QStringLiteral("out.txt"));
        // One answer is used each time the dialog asks: Live and Older are refused, and out ends
        // the loop.
        Dialogs.ExportFileAnswers = {Live, Older, out};
        item->trigger();
        ExpectTwoRefusalsAndFlightsIntact();
        EXPECT_FALSE(ReadAll(out).empty());
    }
    // Capture goes on into the intact file.
    Tick("/" + DataFrame + "/");
    // Four heading lines, two rows from SetUp and the one just received make seven.
    EXPECT_EQ(FileLines(Live).size(), 7u);
}

TEST_F(Protected, ExportOfTheSavedPageRefusesTheLoadedFile) {
    Dialogs.SavedFileAnswers.push_back(Older);
    Main->LoadMenuItem->trigger();
    ASSERT_EQ(Main->SavedFlight().Sounding.Points().size(), 1u);
    // The loaded file by another spelling of its path; then cancelled.
    Dialogs.ExportFileAnswers = {Folder.path() + QStringLiteral("/./older.txt")};
    Main->ExportCsvMenuItem->trigger();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    // Once loaded, the older flight is refused as a file in use. While it was not loaded, the same
    // file was refused for how it begins.
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("captured or shown")))
        << Dialogs.Errors[0].toStdString();
    EXPECT_EQ(ReadAll(Older), OlderFlight);
}

TEST_F(Protected, ChartDialogAsksAgain) {
    // Redirected before the charts window is created, because setPath does not affect QSettings
    // objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
    Main->ChartsButton->click();
    TChartsForm* charts = Main->ChartsWindow();
    ASSERT_NE(charts, nullptr);
    for (TImageFormat format : {TImageFormat::Png, TImageFormat::Svg}) {
        Dialogs.Errors.clear();
        const QString out = PathInFolder(format == TImageFormat::Png ? QStringLiteral("chart.png")
                                                                     : QStringLiteral("chart.svg"));
        Dialogs.ExportFileAnswers = {Live, Older, out};
        // The result is that of the last answer: two refusals on the way do not turn a finished
        // save into a failure.
        EXPECT_TRUE(charts->SaveChart(0, format));
        ExpectTwoRefusalsAndFlightsIntact();
        EXPECT_FALSE(ReadAll(out).empty());
    }
}

TEST_F(Protected, NewDataFileDialogAsksAgain) {
    // Stopped and cleared: the next Run starts a new flight in a new file.
    Dialogs.ConfirmAnswers = {true, true};
    Main->StopButton->click();
    Main->ClearButton->click();
    const QString next = PathInFolder(QStringLiteral("next.txt"));
    // StartFlight supplies next after these two, so the dialog is answered with Live, Older and
    // then next.
    Dialogs.NewFileAnswers = {Live, Older};
    StartFlight(FlightConfigString, QStringLiteral("120"), next);
    ExpectTwoRefusalsAndFlightsIntact();
    // The window keeps the name as bytes in the file system's encoding, so the expected path is
    // encoded the same way.
    EXPECT_EQ(Main->DataFileName(), QFile::encodeName(next).toStdString());
    EXPECT_EQ(ReadAll(next).rfind("Ulvane data\t", 0), 0u);
}
