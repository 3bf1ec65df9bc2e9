// The status bar's warnings during a capture: a differing broadcast and a silent receiver.
#include "support/MainWindowFixture.h"

#include <QLabel>
#include <QStatusBar>

using WarningsTest = MainWindowFixture;

TEST_F(WarningsTest, StatusBarWarnsOfADifferentBroadcastAndOfSilence) {
    double now = 46372.5;
    Main->Clock = [&now] { return now; };
    // The test frame's 1138.7 mbar is what the ground has about 1 km below sea level: a pressure that
    // suits the elevation raises no warning of a capture begun in flight.
    StartFlight(FlightConfigString, QStringLiteral("-1000"), PathInFolder(QStringLiteral("flight.txt")));
    ASSERT_EQ(Main->State(), asRunning);
    EXPECT_TRUE(Main->statusBar()->isAncestorOf(Main->WarningLabel));
    EXPECT_EQ(Main->WarningLabel->text(), QString());

    Tick("/4AR:TUF/");
    EXPECT_TRUE(
        Main->WarningLabel->text().startsWith(QStringLiteral("The sonde broadcasts configuration 4AR")))
        << Main->WarningLabel->text().toStdString();
    Tick("/" + FlightConfigString + "/");
    EXPECT_EQ(Main->WarningLabel->text(), QString());

    now += 61.0 / 86400.0;
    Tick("");
    EXPECT_EQ(Main->WarningLabel->text(), QStringLiteral("No frame has arrived for 1 minute."));
    Tick("/" + DataFrame + "/");
    EXPECT_EQ(Main->WarningLabel->text(), QString());
}
