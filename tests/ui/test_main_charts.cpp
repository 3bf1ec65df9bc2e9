// The Charts window from the main window: opening it, the live flight tick by tick, the saved file,
// and the selector following the page shown.
#include "support/MainWindowFixture.h"

#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

using MainChartsTest = MainWindowFixture;

namespace {

// A saved file under 4BR:TPUVNNNF with three data lines, launched at 120 m.
const std::string SavedFile =
    "Ulvane data\t4B\r\n"
    "Configuration\t4BR:TPUVNNNF\r\n"
    "Launch Elevation (m):\t120\r\n"
    "Raw Time\tTime\tT\tP\tU\tV\tF\r\n"
    "39784.5\t12:00:00\t-15.484\t1138.669\t39.594\t0.977\t8000\t1A23FF1900C81F40\r\n"
    "39784.50002\t12:00:02\t-15.484\t1000.000\t39.594\t0.977\t8000\t1A23E01900C81F40\r\n"
    "39784.50004\t12:00:04\tError\t990.000\t39.594\t0.977\t8000\t1A23E01900C81F40\r\n";

} // namespace

TEST_F(MainChartsTest, ChartsFollowTheLiveFlightAndTheSavedFile) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
    EXPECT_EQ(Main->ChartsWindow(), nullptr);
    Main->ChartsButton->click();
    TChartsForm* charts = Main->ChartsWindow();
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->isVisible());
    EXPECT_EQ(Main->ChartsMenuItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));

    StartFlight(FlightConfigString, QStringLiteral("100"), PathInFolder(QStringLiteral("flight.txt")));
    Tick("/" + DataFrame + "/");
    Tick("/" + LowerPressureFrame + "//" + InvalidFrame + "/");
    // The rejected frame makes no row.
    EXPECT_EQ(Main->LiveSounding().Points().size(), 2u);
    EXPECT_EQ(charts->AltitudeChart->PointCount(0), 2u);
    EXPECT_DOUBLE_EQ(charts->AltitudeChart->Points(0)[0].y(), 100.0);

    QFile file(PathInFolder(QStringLiteral("saved.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SavedFile.data(), static_cast<qint64>(SavedFile.size()));
    file.close();
    Dialogs.SavedFileAnswers.push_back(file.fileName());
    Main->LoadMenuItem->trigger();
    // Loading shows the Saved Data page, and the charts go with it.
    EXPECT_EQ(charts->Source(), TChartSource::Saved);
    EXPECT_EQ(charts->SourceBox->currentText(), QStringLiteral("Saved file"));
    EXPECT_EQ(Main->SavedFlight().Sounding.Points().size(), 3u);
    ASSERT_EQ(charts->TemperatureChart->PointCount(0), 3u);
    EXPECT_DOUBLE_EQ(charts->AltitudeChart->Points(0)[0].y(), 120.0);
    EXPECT_TRUE(std::isnan(charts->TemperatureChart->Points(0)[2].x()));

    Main->PageControl1->setCurrentWidget(Main->FlightControlSheet);
    EXPECT_EQ(charts->Source(), TChartSource::Live);
    Tick("/" + DataFrame + "/");
    EXPECT_EQ(charts->AltitudeChart->PointCount(0), 3u);

    // Clearing after a stop empties the live charts.
    Dialogs.ConfirmAnswers = {true, true};
    Main->StopButton->click();
    Main->ClearButton->click();
    EXPECT_EQ(charts->AltitudeChart->PointCount(0), 0u);
}
