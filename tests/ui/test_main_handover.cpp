// Handing a flight configuration over to the main window, and serving the automatic detection.
#include "support/MainWindowFixture.h"

#include "ui/FormAutoConfigure.h"
#include "ui/GlyphButton.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using HandOverTest = MainWindowFixture;

namespace {

// Wraps the text in the slashes that mark a frame's start and end. Frames joined in one string
// arrive within a single tick, in that order.
std::string Frame(const std::string& text) {
    return "/" + text + "/";
}

} // namespace

TEST_F(HandOverTest, RunOpensTheFlightDialogAndCancelChangesNothing) {
    Main->RunButton->click();
    EXPECT_FALSE(Main->isEnabled());
    EXPECT_TRUE(Forms->ConfigureFlight->isVisible());

    // Changes the dialog's own configuration before Cancel. The checks below compare the main
    // window with a default TUlvaneResult, so they would notice if the change had been carried
    // over.
    Forms->ConfigureFlight->Config.SetConfigString(FlightConfigString);
    Forms->ConfigureFlight->CancelButton->click();

    EXPECT_TRUE(Main->isEnabled());
    EXPECT_FALSE(Forms->ConfigureFlight->isVisible());
    EXPECT_EQ(Main->State(), asIdle);
    EXPECT_EQ(Main->FlightConfig().GetConfigString(), TUlvaneResult().GetConfigString());
    EXPECT_EQ(RowTexts(*Main->CurrentDataGrid, 0), (std::vector<std::string>{"Time", "Altitude (m)"}));
    EXPECT_TRUE(Dialogs.ProposedNames.isEmpty());
}

TEST_F(HandOverTest, AcceptedFlightWithAFileStartsCapturing) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("1523.5"), file);

    EXPECT_EQ(Dialogs.ProposedNames, QStringList{QStringLiteral("Ulvane_Mar_07_2009_1405.txt")});
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_EQ(Main->State(), asRunning);
    EXPECT_TRUE(Main->RunningLed->isVisible());
    EXPECT_EQ(Main->FlightControlImage(), 1);
    EXPECT_EQ(Main->FlightConfig().GetConfigString(), Forms->ConfigureFlight->Config.GetConfigString());
    // The elevation keeps its fraction here and as the starting altitude, although the file's
    // header line below rounds it to 1524.
    EXPECT_EQ(Main->LaunchElevation(), 1523.5);
    EXPECT_EQ(Main->Altitude(), 1523.5);
    EXPECT_EQ(Main->DataFileName(), file.toStdString());
    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid}) {
        EXPECT_EQ(grid->RowCount(), 2);
        EXPECT_EQ(RowTexts(*grid, 0).front(), "Time");
        EXPECT_EQ(RowTexts(*grid, 0).back(), "Altitude (m)");
        // Time and the altitude, as in the idle grid, plus five columns that come from
        // FlightConfigString.
        EXPECT_EQ(grid->ColCount(), 7);
    }
    const std::vector<std::string> lines = FileLines(file);
    // The header takes four lines and is written before any frame arrives. Each captured frame
    // then adds one line, which other tests count on.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Launch Elevation (m):\t1524");
}

TEST_F(HandOverTest, CancelledFileChooserLeavesTheNewConfigurationIdle) {
    // A null path stands for a cancelled file chooser.
    StartFlight(FlightConfigString, QStringLiteral("80"), QString());

    EXPECT_EQ(Dialogs.ProposedNames.size(), 1);
    EXPECT_EQ(Main->State(), asIdle);
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_TRUE(Main->RunButton->isEnabled());
    EXPECT_EQ(Main->LaunchElevation(), 80.0);
    // The configuration was accepted before the file was asked for, so its elevation and columns
    // stay although no capture starts.
    EXPECT_EQ(Main->CurrentDataGrid->ColCount(), 7);
    EXPECT_EQ(Main->DataFileName(), "");
    EXPECT_TRUE(QDir(Folder.path()).isEmpty());

    // Data frames are not captured, and Run opens the flight dialog again.
    Tick(Frame(DataFrame));
    // Still the header and one empty row.
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 2);
    Main->RunButton->click();
    EXPECT_TRUE(Forms->ConfigureFlight->isVisible());
    Forms->ConfigureFlight->CancelButton->click();
}

TEST_F(HandOverTest, HeaderThatCannotBeWrittenIsReportedAndCaptureDoesNotStart) {
    // Opening a file for writing does not create its parent folder, so the header cannot be
    // written.
    const QString file = PathInFolder(QStringLiteral("missing-folder/flight.txt"));
    // Runs as an event of the main window, so that a failure takes the application's path for
    // errors and ends up in Dialogs.Errors.
    RunAsEvent(Main, [&] { StartFlight(FlightConfigString, QStringLiteral("80"), file); });

    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors.first().contains(QStringLiteral("missing-folder/flight.txt")))
        << Dialogs.Errors.first().toStdString();
    EXPECT_EQ(Main->State(), asIdle);
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_EQ(Main->CurrentDataGrid->ColCount(), 7);
}

TEST_F(HandOverTest, DetectionSeesOnlyBroadcastsReceivedAfterItStarted) {
    // Two broadcasts, so that both the previous and the latest frame are set before detection
    // starts and must be dropped by it.
    Tick(Frame(FlightConfigString) + Frame(FlightConfigString));
    ASSERT_NE(Main->LastConfigFrame(), nullptr);

    Main->RunButton->click();
    Forms->ConfigureFlight->AutomaticButton->click();
    ASSERT_TRUE(Forms->AutoConfigure->isVisible());
    EXPECT_EQ(Main->PrevConfigFrame(), nullptr);
    EXPECT_EQ(Main->LastConfigFrame(), nullptr);

    TConfigFramePair frames;
    Main->GetConfigFrames(frames);
    EXPECT_EQ(frames.Previous, nullptr);
    EXPECT_EQ(frames.Latest, nullptr);

    // The two broadcasts differ, so swapping previous and latest would show.
    Tick(Frame("4AR:TNN") + Frame(FlightConfigString));
    Main->GetConfigFrames(frames);
    // Compares addresses: the pair points at the main window's own frames, not at copies.
    EXPECT_EQ(frames.Previous, Main->PrevConfigFrame());
    EXPECT_EQ(frames.Latest, Main->LastConfigFrame());
    ASSERT_NE(frames.Latest, nullptr);
    EXPECT_EQ(frames.Latest->RawData, FlightConfigString);
    Forms->AutoConfigure->CancelButton->click();
    Forms->ConfigureFlight->CancelButton->click();
}

TEST_F(HandOverTest, AutomaticDetectionConfiguresTheFlight) {
    const QString file = PathInFolder(QStringLiteral("auto.txt"));
    Main->RunButton->click();
    Forms->ConfigureFlight->AutomaticButton->click();
    Tick(Frame(FlightConfigString) + Frame(FlightConfigString));
    // Calls the timer's handler directly, so the test does not wait for the interval; it has to
    // follow the tick that delivers the broadcasts.
    Forms->AutoConfigure->Timer1Timer();
    // Clicking a disabled button does nothing, so without this stop the checks further down would
    // fail for a misleading reason.
    ASSERT_TRUE(Forms->AutoConfigure->OkButton->isEnabled());
    Forms->AutoConfigure->OkButton->click();

    // Queued before OK is clicked, because that click leads straight to the file chooser.
    Dialogs.NewFileAnswers.push_back(file);
    Forms->ConfigureFlight->ElevationEdit->setText(QStringLiteral("310"));
    Forms->ConfigureFlight->OkButton->click();

    EXPECT_EQ(Main->State(), asRunning);
    EXPECT_EQ(Main->FlightConfig().GetConfigString(), Forms->AutoConfigure->Config.GetConfigString());
    Tick(Frame(DataFrame));
    // Four header lines and the one frame.
    EXPECT_EQ(FileLines(file).size(), 5u);
    // The first frame has no earlier pressure to climb from, so its row shows the launch
    // elevation.
    EXPECT_EQ(RowTexts(*Main->CurrentDataGrid, 1).back(), "310.0");
}
