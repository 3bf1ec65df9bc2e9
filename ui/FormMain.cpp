// The main window: its states, the capture engine's tick, the questions before closing and the menu commands.
#include "ui/FormMain.h"

#include "ui/DoubtfulMarks.h"

#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "flight/Altitude.h"
#include "ui/Application.h"
#include "ui/ConfigurationDialog.h"
#include "ui/EventHandler.h"
#include "ui/FormAbout.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/Lamps.h"
#include "ui/QtText.h"
#include "ui/ReceiverControl.h"
#include "ui/StringGrid.h"
#include "ui/UserDialogs.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/ChartsHookup.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// The window's clock counts days; the engine's warnings count seconds.
constexpr double SecondsPerDay = 86400.0;

} // namespace

// The maker sits in a function-local static and is handed out by reference, so assigning to the
// result replaces it for each later MakeReceiver(). To affect start-up, that has to happen before
// FormCreate() runs.
TReceiverFactory& ReceiverFactory() {
    static TReceiverFactory factory = [] { return std::make_unique<TUlvaneReceiver>(); };
    return factory;
}

// The body runs before the members and child widgets are destroyed, so FormDestroy() can still
// stop the timer and emit its signal.
TMainForm::~TMainForm() {
    FormDestroy();
}

// OpenReceiver() must come first: it creates Engine, which the next two calls dereference.
void TMainForm::FormCreate() {
    OpenReceiver();
    Engine->ConfigureFlight(TUlvaneResult(), 0);
    SetState(asIdle);
}

void TMainForm::OpenReceiver() {
    // The decoder first, so that the link finds it listening.
    ReceiverControl->Start();
    std::unique_ptr<TUlvaneReceiver> receiver;
    try {
        receiver = MakeReceiver();
    } catch (const ECwGetError& error) {
        receiver.reset();
        // Also on the terminal, for a start from a script or without a desktop.
        qWarning("caldrine: no decoder: %s", error.what());
        UserDialogs().Information(
            nullptr,
            QStringLiteral(
                "CWGet does not seem to be installed properly.  You will only be able to view saved data\n"
                "To receive, choose where the sonde's signal comes from in View > Receiver settings: "
                "practice "
                "with a simulated sonde, the receiver on a sound card input, or a recording."));
    }
    // The engine is made even when receiver is null; CwGetAvailable() is then false and SetState()
    // keeps Run disabled.
    Engine = std::make_unique<TCaptureEngine>(std::move(receiver));
}

// The frames are stamped by the window's clock, the one its warnings and the flight dialog's look-back
// count by.
std::unique_ptr<TUlvaneReceiver> TMainForm::MakeReceiver() {
    // The first pair of parentheses fetches the maker, the second calls it.
    std::unique_ptr<TUlvaneReceiver> receiver = ReceiverFactory()();
    // A maker may return null. The lambda reads the window's Clock at each call, so a clock set
    // later also counts.
    if (receiver)
        receiver->Clock = [this] { return Clock(); };
    return receiver;
}

void TMainForm::OpenLateReceiver() {
    if (CwGetAvailable())
        return;
    try {
        // MakeReceiver() is evaluated before AttachReceiver() is entered, so if it raises, the
        // engine stays as it was.
        Engine->AttachReceiver(MakeReceiver());
    } catch (const ECwGetError&) {
        return; // the box was shown at start-up; the status bar tells what the decoder does
    }
    // Before the first show the timer is left alone, since FormShow() starts it.
    if (CwGetAvailable() && Shown)
        TelemetryTimer->start();
    // Entering the current state again enables Run now that a receiver exists. It also repeats
    // that state's engine call, which is Engine->Clear() when idle.
    SetState(FState);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising; neither
    // they nor later shows may set the window up again.
    if (event->spontaneous() || Shown)
        return;
    // Set before FormShow() runs, so a set-up that raises is reported once and not repeated at the
    // next show.
    Shown = true;
    if (const QScreen* display = screen(); display != nullptr)
        move(display->availableGeometry().center() - rect().center());
    RunHandler([this] { FormShow(); });
}

void TMainForm::FormShow() {
    ConnectDialogs();
    if (CwGetAvailable())
        TelemetryTimer->start();
    // Also sets the grids' fonts, to the height used last time.
    RestoreSettings();
    ResetFlightGrids(FlightConfig(), LaunchElevation());
    ResetSavedDataGrid(FlightConfig());
    PageControl1->setCurrentWidget(FlightControlSheet);
}

void TMainForm::SetDialogs(const TMainFormDialogs& dialogs) {
    Dialogs = dialogs;
}

void TMainForm::ConnectDialogs() {
    if (Dialogs.ConfigureFlight != nullptr) {
        Dialogs.ConfigureFlight->OnAccept = Handler(this, &TMainForm::HandleFlightConfigurationSuccess);
        Dialogs.ConfigureFlight->OnCancel = Handler(this, &TMainForm::HandleFlightConfigurationFailure);
    }
    if (Dialogs.AutoConfigure != nullptr) {
        Dialogs.AutoConfigure->OnStartDetection = Handler(this, &TMainForm::ForgetConfigFrames);
        // Handler() drops arguments, so the event that fills a pair needs its own lambda; what it
        // raises goes on to the dialog that called it.
        Dialogs.AutoConfigure->OnGetConfigFrames = [this](TConfigFramePair& frames) {
            GetConfigFrames(frames);
        };
    }
}

// The order matters: the timer stops first because a tick dereferences Engine, and CaptureClosing
// goes out while Engine still exists so that listeners can let go of it.
void TMainForm::FormDestroy() {
    TelemetryTimer->stop();
    ForgetConfigFrames();
    emit CaptureClosing();
    Engine.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Refused until the question has been answered Yes, also when it raises.
    event->ignore();
    bool canClose = true;
    if (!RunHandler([&] { FormCloseQuery(canClose); }) || !canClose)
        return;
    event->accept();
    SaveSettings();
    emit Closed();
}

void TMainForm::FormCloseQuery(bool& canClose) {
    canClose = true;
    if (FState == asRunning)
        canClose =
            UserDialogs().Confirm(this, QStringLiteral("You are currently capturing data.  Really quit?"));
    // The second question is put only if the first did not refuse; quitting a running capture with
    // unwritten lines can therefore ask twice.
    if (canClose)
        canClose = ConfirmLosingWaitingLines();
}

bool TMainForm::ConfirmLosingWaitingLines() {
    if (DataWriter().WaitingCount() == 0)
        return true;
    // One more attempt to write the waiting lines, so the user is asked about losing them only if
    // some still wait afterwards.
    ReportAppend(Engine->RetryWaitingLines());
    if (DataWriter().WaitingCount() == 0)
        return true;
    return UserDialogs().Confirm(
        this, ToQString(DataWriter().WaitingSummary()) +
                  QStringLiteral("\nThese frames will be lost if you quit now.  Really quit?"));
}

// Carries out a state change without checking whether it is allowed; that is left to the callers.
// The engine is switched before the warnings and buttons are refreshed, as both are read from it.
// For asStopped, Stop is off, Clear is on, and Run is on if there is a receiver.
void TMainForm::SetState(TApplicationState state) {
    FState = state;
    const bool running = state == asRunning;
    if (running)
        Engine->Resume(ClockSeconds());
    else if (state == asStopped)
        Engine->Pause();
    else
        Engine->Clear();
    ShowWarnings();
    RunButton->setEnabled(!running && CwGetAvailable());
    StopButton->setEnabled(running);
    ClearButton->setEnabled(state == asStopped);
    FlightControlImageIndex = running ? 1 : 0;
    PageControl1->setTabIcon(PageControl1->indexOf(FlightControlSheet), LedImage(FlightControlImageIndex));
    RunningLed->setVisible(running);
    StoppedLed->setVisible(!running);
}

void TMainForm::RunButtonClick() {
    switch (FState) {
    case asIdle:
        // ShowModelessly() returns at once, so disabling the window is what blocks its controls
        // while the dialog is open. The state stays asIdle here.
        setEnabled(false);
        ShowModelessly(*Dialogs.ConfigureFlight);
        break;
    case asRunning:
    case asStopped:
        // From asStopped this resumes the same flight through Engine->Resume(), without asking for
        // a configuration.
        SetState(asRunning);
        break;
    }
}

void TMainForm::StopButtonClick() {
    if (FState == asRunning && UserDialogs().Confirm(this, QStringLiteral("Really stop capturing data?")))
        SetState(asStopped);
}

void TMainForm::ClearButtonClick() {
    if (FState == asRunning)
        throw EApplicationState::Reached("ClearButtonClick", FState);
    if (FState == asStopped &&
        UserDialogs().Confirm(this,
                              QStringLiteral("Really clear current data? (Data file will be preserved)"))) {
        // The grids are laid out from the engine's flight data before SetState(asIdle) calls
        // Engine->Clear().
        ResetFlightGrids(FlightConfig(), LaunchElevation());
        SetState(asIdle);
    }
}

void TMainForm::TelemetryTimerTimer() {
    TCaptureTick tick = Engine->Tick(ClockSeconds());
    AppendTelemetryText(tick.Text);
    ShowWarnings();
    if (!tick.Rows.empty())
        ShowFlightRows(std::move(tick.Rows));
    // The report comes last: its box runs further ticks, which must find this tick's rows in place.
    ReportAppend(tick.Append);
}

void TMainForm::ShowWarnings() {
    WarningLabel->setText(ToQString(Engine->WarningText(ClockSeconds())));
}

// Marking starts at the first point revised since MarkedRevision. Point 0 is in grid row 1, so a
// revision from point 5 re-marks grid row 6 onwards. The rows must be in the grid before they are
// marked, and the signal comes last so that listeners find the grid up to date.
void TMainForm::ShowFlightRows(TDisplayRows rows) {
    FlightRows->FillLastRowAndAppend(std::move(rows));
    // The new rows, and the earlier ones that they marked or cleared of doubt: up to two rows late.
    MarkDoubtfulCells(*FlightRows, FlightConfig(), LiveSounding(),
                      LiveSounding().RevisedFrom(MarkedRevision));
    // Remembered after marking, so the next call covers just what changes from here on.
    MarkedRevision = LiveSounding().Revision();
    ScrollCurrentGrid();
    emit LiveSoundingChanged();
}

// Any other status passes without a box, which matters because this runs at every tick.
void TMainForm::ReportAppend(const TAppendReport& report) {
    if (report.Status == TAppendStatus::FailureBegan)
        UserDialogs().Error(this, ToQString(report.Message));
    else if (report.Status == TAppendStatus::Recovered)
        UserDialogs().Information(this, ToQString(report.Message));
}

void TMainForm::ChartsMenuItemClick() {
    // Created at the first click and kept for later ones. As a member it outlives the engine that
    // FormDestroy() resets.
    if (!Charts)
        Charts = MakeChartsWindow(*this);
    Charts->show();
    Charts->raise();
    Charts->activateWindow();
}

void TMainForm::AboutMenuItemClick() {
    ShowModelessly(*Dialogs.About);
}

double TMainForm::ClockSeconds() const {
    // Half a day, 0.5, gives 43200 seconds.
    return Clock() * SecondsPerDay;
}
