// Replaying the saved flight into the charts and the shared page, and measuring rates by dragging over
// the altitude and temperature charts.
#include "support/MainWindowFixture.h"

#include "ui/FormShare.h"
#include "ui/ReplayBar.h"
#include "ui/charts/ChartMeasure.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <string>

namespace {

// A climb of 40 frames 20 s apart under 4BR:TPUVNNNF: 4.5 m/s, cooling with height.
std::string Climb() {
    std::string text = "Ulvane data\t4B\r\nConfiguration\t4BR:TPUVNNNF\r\nLaunch Elevation (m):\t120\r\n"
                       "Raw Time\tTime\tT\tP\tU\tV\tF\r\n";
    for (int i = 0; i < 40; ++i) {
        char line[200];
        std::snprintf(
            line, sizeof line, "%.7f\t12:%02d:%02d\t%.1f\t%.1f\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n",
            46372.5 + i * 20.0 / 86400.0, i * 20 / 60, i * 20 % 60, 10.0 - 0.6 * i, 1000.0 - 11.0 * i);
        text += line;
    }
    return text;
}

class ReplayTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        const QString path = PathInFolder(QStringLiteral("climb.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string content = Climb();
        file.write(content.data(), static_cast<qint64>(content.size()));
        file.close();
        Dialogs.SavedFileAnswers.push_back(path);
        Main->LoadMenuItem->trigger();
        ASSERT_EQ(Main->SavedFlight().Sounding.Points().size(), 40u);
        Bar = Main->ReplayBar;
        Bar->Clock = [this] { return Now; };
        Bar->StepTimer->setInterval(3600 * 1000); // the test moves the clock itself
        Main->ChartsMenuItemClick();
        Charts = Main->ChartsWindow();
        Share = Main->findChild<TShareForm*>();
        Share->PortBox->setValue(0);
        Share->AddressBox->setCurrentText(QStringLiteral("127.0.0.1"));
        Share->ShareButton->click();
        ASSERT_TRUE(Share->Server().Running());
    }

    // Rows of the saved flight on the charts and on the shared page.
    void ExpectRowsShown(std::size_t rows) {
        EXPECT_EQ(Main->SavedSounding().Points().size(), rows);
        EXPECT_EQ(Charts->AltitudeChart->PointCount(0), rows);
        EXPECT_EQ(Share->Feed().RowCount(TFlightSlot::Saved), rows);
    }

    void Wait(double seconds) {
        Now += seconds;
        Bar->Step();
    }

    double Now = 100.0;
    TReplayBar* Bar = nullptr;
    TChartsForm* Charts = nullptr;
    TShareForm* Share = nullptr;
};

TEST_F(ReplayTest, PlaysIntoTheChartsAndThePageAtTheChosenSpeed) {
    EXPECT_EQ(Charts->Source(), TChartSource::Saved);
    ExpectRowsShown(40);
    EXPECT_FALSE(Bar->StopButton->isEnabled());

    Bar->SpeedBox->setCurrentIndex(Bar->SpeedBox->findData(30));
    Bar->SpeedBox->activated(Bar->SpeedBox->currentIndex());
    Bar->PlayButton->click();
    EXPECT_EQ(Main->ReplayText(), "replay, 30 x");
    ExpectRowsShown(1);
    // 4.5 s at 30 x are 135 s of the flight: the first row and six more.
    Wait(4.5);
    ExpectRowsShown(7);
    EXPECT_EQ(Bar->TimeSlider->value(), 135);

    Bar->PlayButton->click();
    EXPECT_EQ(Main->ReplayText(), "replay, 30 x, paused");
    Wait(60.0);
    ExpectRowsShown(7);

    // The slider moves the replay back and forth.
    Bar->TimeSlider->setValue(45);
    ExpectRowsShown(3);
    Bar->TimeSlider->setValue(410);
    ExpectRowsShown(21);

    // Played to the end, the flight is whole again, summary and all; Stop shows the loaded flight.
    Bar->PlayButton->click();
    Wait(60.0);
    ExpectRowsShown(40);
    EXPECT_TRUE(Bar->State().Ended());
    EXPECT_EQ(Main->SavedSounding().Summary().FramesReceived, 40u);
    Bar->StopButton->click();
    EXPECT_EQ(Main->ReplayText(), "");
    EXPECT_EQ(&Main->SavedSounding(), &Main->SavedFlight().Sounding);
    ExpectRowsShown(40);
}

TEST_F(ReplayTest, LoadingAnotherFileEndsTheReplay) {
    Bar->PlayButton->click();
    ASSERT_TRUE(Bar->Active());
    Dialogs.SavedFileAnswers.push_back(PathInFolder(QStringLiteral("climb.txt")));
    Main->LoadMenuItem->trigger();
    EXPECT_FALSE(Bar->Active());
    EXPECT_EQ(Main->ReplayText(), "");
    ExpectRowsShown(40);
    EXPECT_TRUE(Bar->PlayButton->isEnabled());
}

TEST_F(ReplayTest, DraggingOverTheChartsMeasuresTheAscentAndLapseRates) {
    Charts->resize(1000, 700);
    Charts->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Charts));
    Charts->ChartTabs->setCurrentWidget(Charts->AltitudeChart);
    TFlightPlot& altitude = *Charts->AltitudeChart;
    altitude.replot();
    // From 2 to 10 minutes: 25 rows of a steady climb.
    const auto pixelX = [&](double minutes) {
        return static_cast<int>(altitude.xAxis->coordToPixel(minutes));
    };
    const int y = static_cast<int>(altitude.yAxis->coordToPixel(altitude.yAxis->range().center()));
    QTest::mousePress(&altitude, Qt::LeftButton, Qt::NoModifier, QPoint(pixelX(2.0), y));
    QTest::mouseMove(&altitude, QPoint(pixelX(6.0), y + 20));
    QTest::mouseMove(&altitude, QPoint(pixelX(10.0), y + 40));
    QTest::mouseRelease(&altitude, Qt::LeftButton, Qt::NoModifier, QPoint(pixelX(10.0), y + 40));
    const std::string ascent = Charts->AltitudeMeasure->Text().toStdString();
    ASSERT_EQ(ascent.rfind("Ascent rate ", 0), 0u) << ascent;
    // 11 mbar in 20 s is 4.5 m/s near the ground, faster higher up where a millibar is thicker.
    EXPECT_GT(std::stod(ascent.substr(12)), 4.5) << ascent;
    EXPECT_LT(std::stod(ascent.substr(12)), 7.0) << ascent;
    EXPECT_NE(ascent.find(" m/s \u00b1 "), std::string::npos) << ascent;
    EXPECT_NE(ascent.find("points from 2.0 to 10.0 min"), std::string::npos) << ascent;
    // Edit > Copy measurement (Ctrl+C) copies the measurement of the chart shown.
    QApplication::clipboard()->clear();
    QTest::keyClick(Charts, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), Charts->AltitudeMeasure->Text());

    // 0.6 K colder every 11 mbar, 90 to 130 m: 4.5 to 6.5 K/km, positive as it cools with height.
    Charts->ChartTabs->setCurrentWidget(Charts->TemperatureChart);
    Charts->TemperatureMeasure->Measure(400.0, 3000.0);
    const std::string lapse = Charts->TemperatureMeasure->Text().toStdString();
    ASSERT_EQ(lapse.rfind("Lapse rate ", 0), 0u) << lapse;
    EXPECT_GT(std::stod(lapse.substr(11)), 4.5) << lapse;
    EXPECT_LT(std::stod(lapse.substr(11)), 6.7) << lapse;
    EXPECT_NE(lapse.find("(positive: cooler higher up)"), std::string::npos) << lapse;
    QTest::keyClick(Charts, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), Charts->TemperatureMeasure->Text());

    // Too short a stretch says so; another flight or other units take the measurement away.
    Charts->TemperatureMeasure->Measure(400.0, 401.0);
    EXPECT_NE(Charts->TemperatureMeasure->Text().indexOf(QStringLiteral("too few points")), -1);
    Charts->SetUnits(Charts->Units());
    EXPECT_TRUE(Charts->AltitudeMeasure->Text().isEmpty());
}

} // namespace
