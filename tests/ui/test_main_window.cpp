// The main window: start-up, states, confirmations, the capture cycle, the telemetry strip, fonts, About.
#include "support/MainWindowFixture.h"

#include "ui/FormAbout.h"
#include "ui/Lamps.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

using MainWindowTest = MainWindowFixture;

namespace {

// Header row the three grids carry before a flight is configured.
// StartsIdleWithTheLinkOpenAndEmptyGrids compares it with row 0, so its two entries also fix the
// initial column count.
const std::vector<std::string> InitialHeaders = {"Time", "Altitude (m)"};

// Puts a slash on both sides of the text, so two frames in a row meet as a double slash:
// Frame("A") + Frame("B") gives "/A//B/". The tests join frames this way to send several of them
// in one tick.
std::string Frame(const std::string& text) {
    return "/" + text + "/";
}

} // namespace

// Runs before any tick or click, so it fixes the starting point that the other tests build on: Run
// is the one enabled button of the three and the lamp shown is the stopped one.
TEST_F(MainWindowTest, StartsIdleWithTheLinkOpenAndEmptyGrids) {
    EXPECT_TRUE(Dialogs.Informations.isEmpty());
    EXPECT_TRUE(Main->CwGetAvailable());
    EXPECT_EQ(Main->State(), asIdle);
    EXPECT_TRUE(Main->RunButton->isEnabled());
    EXPECT_FALSE(Main->StopButton->isEnabled());
    EXPECT_FALSE(Main->ClearButton->isEnabled());
    EXPECT_TRUE(Main->StoppedLed->isVisible());
    EXPECT_FALSE(Main->RunningLed->isVisible());
    EXPECT_EQ(Main->FlightControlImage(), 0);
    EXPECT_EQ(Main->PageControl1->currentWidget(), Main->FlightControlSheet);
    EXPECT_EQ(Main->TelemetryLabel->text(), QString());
    // An empty grid still counts two rows, the header and one blank row below it. The row counts
    // in the later tests are therefore the number of data rows plus two.
    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid, Main->SavedDataGrid}) {
        EXPECT_EQ(grid->RowCount(), 2);
        EXPECT_EQ(RowTexts(*grid, 0), InitialHeaders);
        EXPECT_EQ(RowTexts(*grid, 1), std::vector<std::string>(2));
    }
    EXPECT_EQ(Main->Altitude(), 0.0);
    // The last pressure is NaN until a frame has supplied one. NaN compares unequal even to
    // itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(Main->LastPressure()));
}

TEST_F(MainWindowTest, WindowHasItsCaptionSizeMenusAndTimer) {
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Caldrine - Educational"));
    EXPECT_EQ(Main->centralWidget()->size(), QSize(599, 622));
    // Flattens the menu bar into one list, each menu's caption followed by its items and "-" for a
    // separator. Joined with bars, a single comparison covers wording, accelerator keys and order,
    // so adding, moving or renaming an item means changing the expected string.
    QStringList captions;
    for (QAction* menu : Main->menuBar()->actions()) {
        captions << menu->text();
        for (QAction* item : menu->menu()->actions())
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(captions.join(QLatin1Char('|')),
              QStringLiteral(
                  "&File|&Load data file|&Export|Flight &report...|-|E&xit|&View|&Altitude beside "
                  "time|&Charts|&Receiver|Receiver se&ttings...|"
                  "&Share with the class...|F&ont|&Increase size|&Decrease size|&Help|&About CaldrineEdu"));
    EXPECT_EQ(Main->PageControl1->tabText(0), QStringLiteral("FlightControl"));
    EXPECT_EQ(Main->PageControl1->tabText(1), QStringLiteral("Saved Data"));
    EXPECT_EQ(Main->RunButton->geometry(), QRect(64, 16, 75, 25));
    EXPECT_EQ(Main->StopButton->geometry(), QRect(145, 16, 75, 25));
    EXPECT_EQ(Main->ClearButton->geometry(), QRect(226, 16, 75, 25));
    // Both lamps have the same rectangle and so lie on top of each other. SetState has to show
    // exactly one of them, which SetStateSetsButtonsLampsAndTabImage checks for each state.
    EXPECT_EQ(Main->StoppedLed->geometry(), QRect(29, 22, 15, 15));
    EXPECT_EQ(Main->RunningLed->geometry(), QRect(29, 22, 15, 15));
    EXPECT_EQ(Main->FlightButtonPanel->height(), 57);
    EXPECT_EQ(Main->TelemetryPanel->height(), 19);
    EXPECT_EQ(Main->ScrolledDataGrid->height(), 128);
    EXPECT_EQ(Main->TelemetryLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(Main->CurrentDataGrid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Main->TelemetryTimer->interval(), 1000);
    // Only the main window is shown at start.
    EXPECT_FALSE(Forms->ConfigureFlight->isVisible());
    EXPECT_FALSE(Forms->About->isVisible());
}

// Builds the forms by hand instead of using the fixture, because the timer has to be looked at
// between construction and the first show. The dialogs and the receiver factory are declared
// before the forms, so they exist while the forms are built and outlive them.
TEST(MainWindowWithDecoder, TimerTicksFromTheFirstShow) {
    ScriptedDialogs dialogs;
    TFakeDecoder decoder;
    TScopedReceiverFactory factory(TScopedReceiverFactory::Library(decoder.LibraryPath()));
    TForms forms;
    EXPECT_FALSE(forms.Main->TelemetryTimer->isActive());
    forms.Main->show();
    EXPECT_TRUE(forms.Main->TelemetryTimer->isActive());
}

TEST(MainWindowWithoutDecoder, SaysSoOnceAndNeverEnablesRun) {
    ScriptedDialogs dialogs;
    TScopedReceiverFactory factory(TScopedReceiverFactory::Missing());
    TForms forms;
    // The message is expected before show() is called, so it comes from building the forms. That
    // is why the scripted dialogs must already be in place when TForms is constructed.
    EXPECT_EQ(
        dialogs.Informations,
        QStringList{QStringLiteral(
            "CWGet does not seem to be installed properly.  You will only be able to view saved data\n"
            "To receive, choose where the sonde's signal comes from in View > Receiver settings: practice "
            "with a simulated sonde, the receiver on a sound card input, or a recording.")});
    forms.Main->show();
    EXPECT_FALSE(forms.Main->CwGetAvailable());
    EXPECT_FALSE(forms.Main->TelemetryTimer->isActive());
    // With a decoder Run is enabled in both of these states. Going through them and back to idle
    // shows that a change of state does not bring the button back when there is no link.
    for (TApplicationState state : {asIdle, asStopped, asIdle}) {
        forms.Main->SetState(state);
        EXPECT_FALSE(forms.Main->RunButton->isEnabled()) << ApplicationStateToStr(state);
    }
    // Still one message after the show and three state changes, so neither of them repeats it.
    EXPECT_EQ(dialogs.Informations.size(), 1);
}

TEST_F(MainWindowTest, SetStateSetsButtonsLampsAndTabImage) {
    // One line of the state table. Lit means that the running lamp shows; the stopped lamp is
    // expected to be its opposite, and the tab image is 1 when lit and 0 otherwise.
    struct Row {
        TApplicationState State;
        bool Run, Stop, Clear, Lit;
    };
    // Run and Stop are opposites in all three rows, while Clear is enabled in the stopped state
    // alone. Starting with asRunning means that each call to SetState has something to change.
    for (const Row& row : {Row{asRunning, false, true, false, true}, Row{asStopped, true, false, true, false},
                           Row{asIdle, true, false, false, false}}) {
        SCOPED_TRACE(ApplicationStateToStr(row.State));
        Main->SetState(row.State);
        EXPECT_EQ(Main->RunButton->isEnabled(), row.Run);
        EXPECT_EQ(Main->StopButton->isEnabled(), row.Stop);
        EXPECT_EQ(Main->ClearButton->isEnabled(), row.Clear);
        EXPECT_EQ(Main->RunningLed->isVisible(), row.Lit);
        EXPECT_EQ(Main->StoppedLed->isVisible(), !row.Lit);
        EXPECT_EQ(Main->FlightControlImage(), row.Lit ? 1 : 0);
    }
}

TEST_F(MainWindowTest, IdleTickShowsTextAndKeepsBroadcastsButDropsData) {
    // The broadcast stands between two data frames, so the test also shows that dropping data does
    // not stop the rest of the same tick from being read.
    const std::string text = Frame(DataFrame) + Frame(FlightConfigString) + Frame(DataFrame);
    Tick(text);
    EXPECT_EQ(Main->TelemetryLabel->text().toStdString(), text);
    ASSERT_NE(Main->LastConfigFrame(), nullptr);
    EXPECT_EQ(Main->LastConfigFrame()->RawData, FlightConfigString);
    // A single broadcast fills the newest slot and leaves the previous one null. Code that
    // compares the two has to allow for this.
    EXPECT_EQ(Main->PrevConfigFrame(), nullptr);
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 2);
}

// Three broadcasts arrive in one tick. 4AR is pushed out, 4BR becomes the previous one and 4CR the
// last; the data frame between them takes no slot.
TEST_F(MainWindowTest, KeepsTheTwoNewestBroadcasts) {
    Tick(Frame("4AR:TNN") + Frame(DataFrame) + Frame("4BR:TPUVNNNF") + Frame("4CR:TPUVNNNNNN"));
    ASSERT_NE(Main->PrevConfigFrame(), nullptr);
    ASSERT_NE(Main->LastConfigFrame(), nullptr);
    EXPECT_EQ(Main->PrevConfigFrame()->RawData, "4BR:TPUVNNNF");
    EXPECT_EQ(Main->LastConfigFrame()->RawData, "4CR:TPUVNNNNNN");
}

TEST_F(MainWindowTest, TelemetryStripKeepsTheLast500Characters) {
    std::string received;
    for (int i = 0; i < 600; ++i)
        received += static_cast<char>('A' + i % 26);
    // The first 300 characters are below the limit and are shown whole. The next 300 make 600, so
    // the oldest 100 drop out and the strip shows the text from index 100 on, across the border
    // between the two ticks.
    Tick(received.substr(0, 300));
    EXPECT_EQ(Main->TelemetryLabel->text().toStdString(), received.substr(0, 300));
    Tick(received.substr(300));
    EXPECT_EQ(Main->TelemetryLabel->text().toStdString(), received.substr(100));
}

TEST_F(MainWindowTest, RunningTickWritesAndShowsDataRows) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);
    ASSERT_EQ(Main->State(), asRunning);
    Tick(Frame(DataFrame));
    // Header, one data row and the blank row at the end: 1 + 1 + 1 = 3.
    ASSERT_EQ(Main->CurrentDataGrid->RowCount(), 3);

    // Four frames, one of them invalid, add three rows. With the row from the first tick that
    // makes four data rows, and 6 rows with the header and the blank one. The invalid frame stands
    // in the middle to show that the frames after it are still taken.
    Tick(Frame(DataFrame) + Frame(InvalidFrame) + Frame(LowerPressureFrame) + Frame(DataFrame));

    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid})
        EXPECT_EQ(grid->RowCount(), 6);
    // Row 5 is the blank row that stays below the newest data. It is as wide as the header, and it
    // is also the row that the lower grid makes current, while the upper grid has no current row
    // (-1).
    EXPECT_EQ(RowTexts(*Main->CurrentDataGrid, 5),
              std::vector<std::string>(RowTexts(*Main->CurrentDataGrid, 0).size()));
    EXPECT_EQ(Main->CurrentDataGrid->Row(), 5);
    EXPECT_EQ(Main->ScrolledDataGrid->Row(), -1);
    const std::vector<std::string> lines = FileLines(file);
    // Four heading lines and one line for each of the four valid frames; the invalid frame leaves
    // no line in the file.
    EXPECT_EQ(lines.size(), 4u + 4u);
    // The rows carry the altitude: unchanged until the pressure falls, then higher.
    const std::vector<std::string> first = RowTexts(*Main->CurrentDataGrid, 1);
    // Row 3 holds the lower pressure frame because the invalid frame before it took no row. Row 4
    // is the ordinary frame again, so its altitude must fall back below this one.
    const std::vector<std::string> risen = RowTexts(*Main->CurrentDataGrid, 3);
    EXPECT_EQ(first.back(), "100.0");
    EXPECT_EQ(RowTexts(*Main->CurrentDataGrid, 2).back(), "100.0");
    EXPECT_GT(std::stod(risen.back()), 100.0);
    EXPECT_LT(std::stod(RowTexts(*Main->CurrentDataGrid, 4).back()), std::stod(risen.back()));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

TEST_F(MainWindowTest, StopAskedNoKeepsCapturingAskedYesDropsLaterFrames) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);

    // The answers are set before the click because the question is asked, and answered, while
    // click() is still running.
    Dialogs.ConfirmAnswers = {false};
    Main->StopButton->click();
    EXPECT_EQ(Dialogs.Confirmations, QStringList{QStringLiteral("Really stop capturing data?")});
    EXPECT_EQ(Main->State(), asRunning);
    Tick(Frame(DataFrame));
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 3);

    Dialogs.ConfirmAnswers = {true};
    Main->StopButton->click();
    EXPECT_EQ(Main->State(), asStopped);
    EXPECT_TRUE(Main->StoppedLed->isVisible());
    EXPECT_TRUE(Main->ClearButton->isEnabled());
    EXPECT_TRUE(Main->RunButton->isEnabled());
    // These two frames arrive after the stop and must change neither the grid nor the file. The
    // file keeps its 5 lines: four of heading and the one row captured after the refused stop.
    Tick(Frame(DataFrame) + Frame(DataFrame));
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 3);
    EXPECT_EQ(FileLines(file).size(), 5u);
}

TEST_F(MainWindowTest, RunWhenStoppedResumesIntoTheSameFile) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);
    Tick(Frame(DataFrame));
    Dialogs.ConfirmAnswers = {true};
    Main->StopButton->click();
    // Altitude and last pressure are what the next frame is reckoned from. They are noted here to
    // show that a resumed flight goes on from them instead of starting again at the launch
    // elevation.
    const double altitude = Main->Altitude();
    const double pressure = Main->LastPressure();

    Main->RunButton->click();

    EXPECT_EQ(Main->State(), asRunning);
    EXPECT_FALSE(Forms->ConfigureFlight->isVisible());
    EXPECT_EQ(Main->Altitude(), altitude);
    EXPECT_EQ(Main->LastPressure(), pressure);
    Tick(Frame(LowerPressureFrame));
    const std::vector<std::string> lines = FileLines(file);
    // Four heading lines, the row from before the stop and the row after it. This has to be an
    // ASSERT because lines[0] is read next. The count of "Ulvane data" lines then shows that
    // resuming did not write a second heading.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("Ulvane data", 0), 0u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Ulvane data"); }),
              1);
    // The frame after the resume has a lower pressure than the one before the stop, so the
    // altitude rises above the value kept across the pause.
    EXPECT_GT(Main->Altitude(), altitude);
}

TEST_F(MainWindowTest, ClearWhenStoppedEmptiesTheGridsOnlyWhenAnsweredYes) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("250"), file);
    Tick(Frame(DataFrame) + Frame(LowerPressureFrame));
    // The answers are used up in order: true confirms the Stop below, false refuses the first
    // Clear.
    Dialogs.ConfirmAnswers = {true, false};
    Main->StopButton->click();
    const std::vector<std::string> fileBefore = FileLines(file);

    Main->ClearButton->click();
    EXPECT_EQ(Main->State(), asStopped);
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 4);

    Dialogs.ConfirmAnswers = {true};
    Main->ClearButton->click();
    EXPECT_EQ(Dialogs.Confirmations.last(),
              QStringLiteral("Really clear current data? (Data file will be preserved)"));
    EXPECT_EQ(Main->State(), asIdle);
    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid}) {
        EXPECT_EQ(grid->RowCount(), 2);
        // The expected blank row is sized by ColCount() and not by the two initial headers, so
        // this check holds for whatever columns the grid has after clearing.
        EXPECT_EQ(RowTexts(*grid, 1), std::vector<std::string>(static_cast<std::size_t>(grid->ColCount())));
        EXPECT_EQ(RowTexts(*grid, 0).back(), "Altitude (m)");
    }
    // Clearing takes the altitude back to the elevation entered for the flight, 250 m, and not to
    // the 0.0 of a fresh start. The data file and the telemetry strip are left as they were.
    EXPECT_EQ(Main->Altitude(), 250.0);
    EXPECT_EQ(FileLines(file), fileBefore);
    EXPECT_FALSE(Main->TelemetryLabel->text().isEmpty());

    // Run starts a new flight configuration again.
    Main->RunButton->click();
    EXPECT_TRUE(Forms->ConfigureFlight->isVisible());
    EXPECT_FALSE(Main->isEnabled());
    // Closes the configuration dialog again, as the test opened it just to see that Run leads
    // there from the idle state.
    Forms->ConfigureFlight->CancelButtonClick();
}

// Calls the handlers directly because the buttons are disabled in these states and a click() on a
// disabled button does nothing. Stop is ignored when idle or stopped and Clear when idle; Clear
// while running is an error instead, see StateGuardsReachTheErrorReport.
TEST_F(MainWindowTest, StopAndClearDoNothingWhereTheyDoNotApply) {
    Main->StopButtonClick();
    Main->ClearButtonClick();
    Main->SetState(asStopped);
    Main->StopButtonClick();
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
    EXPECT_EQ(Main->State(), asStopped);
}

TEST_F(MainWindowTest, CloseAsksOnlyWhileCapturing) {
    QSignalSpy closed(Main, &TMainForm::Closed);
    StartFlight(FlightConfigString, QStringLiteral("100"), PathInFolder(QStringLiteral("flight.txt")));

    Dialogs.ConfirmAnswers = {false};
    // close() returns false when the window refuses to close. The frame sent afterwards shows that
    // the capture is still going on and not just that the window stayed.
    EXPECT_FALSE(Main->close());
    EXPECT_EQ(Dialogs.Confirmations,
              QStringList{QStringLiteral("You are currently capturing data.  Really quit?")});
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Main->State(), asRunning);
    Tick(Frame(DataFrame));
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 3);

    Dialogs.ConfirmAnswers = {true};
    Main->ExitMenuItem->trigger();
    EXPECT_FALSE(Main->isVisible());
    // The spy has listened since before the refused attempt, so a count of 1 means that Closed was
    // emitted for the real close and not for the refused one.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, CloseWhenIdleOrStoppedAsksNothing) {
    for (TApplicationState state : {asIdle, asStopped}) {
        // The close in the first round hides the window, so it has to be shown again before the
        // second.
        Main->show();
        Main->SetState(state);
        EXPECT_TRUE(Main->close()) << ApplicationStateToStr(state);
    }
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
}

// Handlers called in a state where they make no sense must report their own name and the state,
// and change nothing. The two configuration handlers are not listed with asIdle, since that is the
// state from which a configuration is started.
TEST_F(MainWindowTest, StateGuardsReachTheErrorReport) {
    struct Row {
        TApplicationState State;
        // Holds a pointer to a member function; std::function lets it be called with the form as
        // its argument, as in row.Handler(*Main).
        std::function<void(TMainForm&)> Handler;
        QString Message;
    };
    const std::vector<Row> rows = {
        {asRunning, &TMainForm::ClearButtonClick,
         QStringLiteral("ClearButtonClick reached from state <asRunning>")},
        {asRunning, &TMainForm::HandleFlightConfigurationSuccess,
         QStringLiteral("HandleFlightConfigurationSuccess reached from state <asRunning>")},
        {asStopped, &TMainForm::HandleFlightConfigurationSuccess,
         QStringLiteral("HandleFlightConfigurationSuccess reached from state <asStopped>")},
        {asRunning, &TMainForm::HandleFlightConfigurationFailure,
         QStringLiteral("HandleFlightConfigurationFailure reached from state <asRunning>")},
        {asStopped, &TMainForm::HandleFlightConfigurationFailure,
         QStringLiteral("HandleFlightConfigurationFailure reached from state <asStopped>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Message.toStdString());
        Dialogs.Errors.clear();
        Main->SetState(row.State);
        // RunAsEvent stands between the test and the handler so that the failure ends up in
        // Dialogs.Errors, where the next line looks for it. The errors are cleared for each row,
        // so exactly one message is expected each time.
        RunAsEvent(Main, [&] { row.Handler(*Main); });
        EXPECT_EQ(Dialogs.Errors, QStringList{row.Message});
        EXPECT_EQ(Main->State(), row.State);
        EXPECT_TRUE(Main->isEnabled());
    }
}

TEST_F(MainWindowTest, FontSizeChangesResizeRowsAndColumns) {
    // Works out the expected width, 13 capital X in Tahoma at the given size, with the font
    // metrics of the machine running the test, so no pixel width is written down here.
    auto columnWidth = [&](int pixels) {
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(pixels);
        return QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXXXXXXX"));
    };
    struct Step {
        std::function<void()> Action;
        int Characters, Rows;
    };
    // The steps build on each other, so their order matters. A menu item changes the size by 4
    // pixels and a row is 10 pixels higher than the font: 16 gives 26, 20 gives 30.
    // ChangeFontSize(-8) goes from 20 to 12, the next decrease to 8, and the last one stays at 8,
    // the lower limit.
    const std::vector<Step> steps = {
        {[] {}, 16, 26},
        {[&] { Main->IncreaseMenuItem->trigger(); }, 20, 30},
        {[&] { Main->IncreaseMenuItem->trigger(); }, 24, 34},
        {[&] { Main->decreaseMenuItem->trigger(); }, 20, 30},
        {[&] { Main->ChangeFontSize(-8); }, 12, 22},
        {[&] { Main->decreaseMenuItem->trigger(); }, 8, 18},
        {[&] { Main->decreaseMenuItem->trigger(); }, 8, 18},
    };
    for (const Step& step : steps) {
        step.Action();
        SCOPED_TRACE(step.Characters);
        for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid, Main->SavedDataGrid}) {
            EXPECT_EQ(grid->font().pixelSize(), step.Characters);
            EXPECT_EQ(grid->DefaultRowHeight(), step.Rows);
            EXPECT_EQ(grid->DefaultColWidth(), columnWidth(step.Characters));
            EXPECT_EQ(grid->columnWidth(0), columnWidth(step.Characters));
        }
    }
}

// A width set by hand does not survive a font change: the column goes from 400 pixels to the new
// default width.
TEST_F(MainWindowTest, FontChangeResetsColumnsResizedByHand) {
    Main->ScrolledDataGrid->setColumnWidth(0, 400);
    Main->IncreaseMenuItem->trigger();
    EXPECT_EQ(Main->ScrolledDataGrid->columnWidth(0), Main->ScrolledDataGrid->DefaultColWidth());
}

TEST_F(MainWindowTest, CurrentGridFollowsTheNewestRowAndScrolledGridStays) {
    StartFlight(FlightConfigString, QStringLiteral("100"), PathInFolder(QStringLiteral("flight.txt")));
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += Frame(DataFrame);
    Tick(many);
    ProcessEvents();
    TStringGrid* current = Main->CurrentDataGrid;
    const int rows = current->RowCount();
    // 40 data rows, the header and the blank row. The row numbers below are derived from this
    // count, hence the ASSERT.
    ASSERT_EQ(rows, 42);
    // The newest row in full and, under the header, a whole row rather than the lower part of one.
    auto lastRowVisible = [&] {
        // The model does not count the header, so its index is one less than the grid's row. Of 42
        // rows, row 41 is blank and row 40 the newest data, which is index 39 = rows - 3. The same
        // shift gives TopRow() - 1 in the next line.
        const QRect newest = current->visualRect(current->Model().index(rows - 3, 0));
        const QRect top = current->visualRect(current->Model().index(current->TopRow() - 1, 0));
        // TopRow() > 1 makes sure that the grid has scrolled at all; without it, a grid tall
        // enough for all the rows would also pass.
        return newest.bottom() < current->viewport()->height() && current->TopRow() > 1 && top.top() == 0;
    };
    EXPECT_TRUE(lastRowVisible());
    EXPECT_EQ(Main->ScrolledDataGrid->TopRow(), 1);

    // Moving the splitter keeps the newest rows at the bottom of the lower grid.
    Main->Splitter1->setSizes({300, Main->Splitter1->height() - 300});
    ProcessEvents();
    EXPECT_TRUE(lastRowVisible());
    EXPECT_EQ(current->Row(), rows - 1);
    EXPECT_EQ(Main->ScrolledDataGrid->TopRow(), 1);
}

TEST_F(MainWindowTest, AboutBoxIsOneWindowThatHidesAndShowsAgain) {
    Main->AboutMenuItem->trigger();
    // Triggered a second time while the box is already open, which must do no harm. The main
    // window stays enabled, so the box does not block it as the flight configuration does.
    Main->AboutMenuItem->trigger();
    EXPECT_TRUE(Forms->About->isVisible());
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_EQ(Forms->About->windowTitle(), QStringLiteral("About CaldrineEdu"));
    EXPECT_EQ(Forms->About->size(), QSize(348, 232));
    EXPECT_EQ(Forms->About->Label1->text(), QStringLiteral("Caldrine - Educational"));
    EXPECT_EQ(Forms->About->Label2->text(), QStringLiteral("Version 1.1"));
    EXPECT_EQ(Forms->About->OkButton->geometry(), QRect(136, 192, 75, 25));

    Forms->About->OkButton->click();
    EXPECT_FALSE(Forms->About->isVisible());
    Main->AboutMenuItem->trigger();
    EXPECT_TRUE(Forms->About->isVisible());
    // Closing the box by its window must hide it just as OK does. The same Forms->About object is
    // looked at throughout, so it has to outlive being closed.
    Forms->About->close();
    EXPECT_FALSE(Forms->About->isVisible());
}
