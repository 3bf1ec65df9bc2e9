// The main window's side of a flight: taking a configuration over, the data file, and loading a saved file.
#include "ui/FormMain.h"
#include "ui/ReceiverControl.h"

#include "datafile/DataFile.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/QtText.h"
#include "ui/Settings.h"
#include "ui/StringGrid.h"
#include "ui/UserDialogs.h"

#include <QFile>
#include <QTabWidget>

namespace {

std::string ToPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

void TMainForm::HandleFlightConfigurationSuccess() {
    setEnabled(true);
    activateWindow();
    if (FState != asIdle)
        throw EApplicationState::Reached("HandleFlightConfigurationSuccess", FState);
    FFlightConfig.Assign(Dialogs.ConfigureFlight->Config);
    FLaunchElevation = Dialogs.ConfigureFlight->LaunchElevation;
    // The decoder reads the frames by it from now on, though it may never have heard a broadcast.
    ReceiverControl->SetConfiguration(FFlightConfig.GetConfigString());
    ResetFlightGrids(FFlightConfig, FLaunchElevation);
    if (ChooseDataFile()) {
        WriteDataFileHeader();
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
    FPrevConfigFrame.reset();
    FLastConfigFrame.reset();
}

void TMainForm::GetConfigFrames(TConfigFramePair& frames) {
    frames.Previous = FPrevConfigFrame.get();
    frames.Latest = FLastConfigFrame.get();
}

bool TMainForm::ChooseDataFile() {
    const QString proposed = ToQString(ProposeDataFileName(Clock()));
    const Settings::TPreparedFolder folder = Settings::PrepareDataFolder();
    if (!folder.Problem.isEmpty())
        UserDialogs().Error(this, folder.Problem);
    const QString chosen = UserDialogs().ChooseNewDataFile(this, folder.Path, proposed);
    if (chosen.isEmpty())
        return false;
    FDataFileName = ToPath(chosen);
    return true;
}

void TMainForm::WriteDataFileHeader() {
    ::WriteDataFileHeader(FDataFileName, FFlightConfig, FLaunchElevation);
    Settings::RememberDataFile(QFile::decodeName(FDataFileName.c_str()));
    // Frames still waiting for an earlier flight's file stay bound to it; the user hears where they go.
    const std::string notice = FDataWriter.Start(FDataFileName);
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
    if (loaded.File.Outcome != TLoadOutcome::Loaded) {
        UserDialogs().Error(this, ToQString(LoadOutcomeMessage(loaded.File.Outcome)));
        return false;
    }
    ResetSavedDataGrid(loaded.File.Config);
    SavedDataGrid->Model().ReplaceRows(std::move(loaded.File.Rows));
    FSavedFlight = {path, loaded.File.Config.GetModelName(), loaded.File.LaunchElevation,
                    std::move(loaded.Sounding)};
    emit SavedSoundingChanged();
    return true;
}

void TMainForm::ExportMenuItemClick(TExportFormat format) {
    if (PageControl1->currentWidget() == SavedDataSheet) {
        ExportFlight(
            this,
            {FSavedFlight.Sounding, FSavedFlight.Path, FSavedFlight.ModelName, FSavedFlight.LaunchElevation},
            format);
    } else {
        ExportFlight(
            this, {FLiveSounding.Sounding(), FDataFileName, FFlightConfig.GetModelName(), FLaunchElevation},
            format);
    }
}

void TMainForm::ResetSavedDataGrid(const TUlvaneResult& config) {
    const std::vector<std::string> headers = SavedDataGridHeaders(config);
    TGridModel& cells = SavedDataGrid->Model();
    cells.SetRowCount(2);
    cells.ClearCells();
    cells.SetColCount(static_cast<int>(headers.size()));
    cells.SetRowTexts(0, headers);
}
