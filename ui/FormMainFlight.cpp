// The main window's side of a flight: taking a configuration over, the data file, and loading a saved file.
#include "ui/FormMain.h"

#include "datafile/DataFile.h"
#include "ui/DoubtfulMarks.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/QtText.h"
#include "ui/ReceiverControl.h"
#include "ui/ReplayBar.h"
#include "ui/Settings.h"
#include "ui/StringGrid.h"
#include "ui/UserDialogs.h"

#include <QFile>
#include <QTabWidget>

namespace {

// Carries a flight from the configuration dialog into a running capture, and a saved file onto the
// Saved Data page. An accepted configuration goes to the decoder and the live grids; then a data
// file is chosen, and only a non-empty path starts the capture and sets asRunning. Loading a file
// replaces the saved grid and FSavedFlight without touching FState. Paths are encoded strings for
// the engine and loader but QString for dialogs and settings, with conversions in between.
std::string ToPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

void TMainForm::HandleFlightConfigurationSuccess() {
    // Undoes the disabling in RunButtonClick, ahead of the state check so that an exception cannot
    // leave the window disabled.
    setEnabled(true);
    activateWindow();
    if (FState != asIdle)
        throw EApplicationState::Reached("HandleFlightConfigurationSuccess", FState);
    // The decoder reads the frames by it from now on, though it may never have heard a broadcast.
    ReceiverControl->SetConfiguration(Dialogs.ConfigureFlight->Config.GetConfigString());
    ResetFlightGrids(Dialogs.ConfigureFlight->Config, Dialogs.ConfigureFlight->LaunchElevation,
                     Dialogs.ConfigureFlight->AlreadyFlying);
    const std::string dataFile = ChooseDataFile();
    // An empty name means the choice was cancelled: the state stays asIdle, and Run opens the
    // configuration dialog again.
    if (!dataFile.empty()) {
        StartCapture(dataFile);
        // Resumes the engine, so the capture must already have its file.
        SetState(asRunning);
    }
}

void TMainForm::HandleFlightConfigurationFailure() {
    setEnabled(true);
    activateWindow();
    if (FState != asIdle)
        throw EApplicationState::Reached("HandleFlightConfigurationFailure", FState);
}

void TMainForm::ForgetConfigFrames() {
    Engine->ForgetConfigFrames();
}

void TMainForm::GetConfigFrames(TConfigFramePair& frames) {
    frames.Previous = Engine->PrevConfigFrame();
    frames.Latest = Engine->LastConfigFrame();
}

std::string TMainForm::ChooseDataFile() {
    const QString proposed = ToQString(ProposeDataFileName(Clock()));
    const Settings::TPreparedFolder folder = Settings::PrepareDataFolder();
    // A problem with the folder is reported but does not end the choice, which goes on with
    // folder.Path.
    if (!folder.Problem.isEmpty())
        UserDialogs().Error(this, folder.Problem);
    const QString chosen = ChooseFileToWrite(
        this, FlightFiles(), [&] { return UserDialogs().ChooseNewDataFile(this, folder.Path, proposed); });
    if (chosen.isEmpty())
        return {};
    return ToPath(chosen);
}

void TMainForm::StartCapture(const std::string& dataFile) {
    // Frames still waiting for an earlier flight's file stay bound to it; the user hears where they go.
    const std::string notice = Engine->StartCapture(dataFile, ClockSeconds());
    // Reverses the encoding done by ToPath. The file is remembered only once the engine has
    // started on it without raising.
    Settings::RememberDataFile(QFile::decodeName(dataFile.c_str()));
    if (!notice.empty())
        UserDialogs().Information(this, ToQString(notice));
}

void TMainForm::LoadMenuItemClick() {
    if (LoadDataFile())
        PageControl1->setCurrentWidget(SavedDataSheet);
}

bool TMainForm::LoadDataFile() {
    const QString fileName = UserDialogs().ChooseSavedDataFile(this, Settings::DataFolder());
    if (fileName.isEmpty())
        return false;
    Settings::RememberDataFile(fileName);
    const std::string path = ToPath(fileName);
    TLoadedSounding loaded = LoadSoundingFile(path);
    // Returning before anything is replaced keeps the earlier flight on the page when a load
    // fails.
    if (loaded.File.Outcome != TLoadOutcome::Loaded) {
        UserDialogs().Error(this, ToQString(LoadOutcomeMessage(loaded.File.Outcome)));
        return false;
    }
    ResetSavedDataGrid(loaded.File.Config);
    SavedDataGrid->Model().ReplaceRows(std::move(loaded.File.Rows));
    // The sounding is moved out of loaded here, so the marking below reads it from FSavedFlight.
    // The replay bar is told before the signal, whose listeners may call SavedSounding.
    FSavedFlight = {path, loaded.File.Config.GetModelName(), loaded.File.LaunchElevation,
                    std::move(loaded.Sounding)};
    ReplayBar->FlightReplaced();
    MarkDoubtfulCells(SavedDataGrid->Model(), loaded.File.Config, FSavedFlight.Sounding, 0);
    emit SavedSoundingChanged();
    return true;
}

const TSounding& TMainForm::SavedSounding() const {
    // The reference changes its target when a replay begins or ends, so fetch it again after
    // SavedSoundingChanged.
    return ReplayBar->Active() ? ReplayBar->Sounding() : FSavedFlight.Sounding;
}

std::string TMainForm::ReplayText() const {
    return ReplayBar->Label();
}

bool TMainForm::SavedFlightShown() const {
    return PageControl1->currentWidget() == SavedDataSheet;
}

void TMainForm::ExportMenuItemClick(TExportFormat format) {
    ExportFlight(this, ShownFlight(), format, FlightFiles());
}

void TMainForm::ResetSavedDataGrid(const TUlvaneResult& config) {
    const std::vector<std::string> headers = SavedDataGridHeaders(config);
    TGridModel& cells = SavedDataGrid->Model();
    // Leaves row 0 for the headers and one blank row below it. The columns are set before the
    // headers are written into them.
    cells.SetRowCount(2);
    cells.ClearCells();
    cells.SetColCount(static_cast<int>(headers.size()));
    cells.SetRowTexts(0, headers);
}
