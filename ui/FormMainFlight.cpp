// The main window's side of a flight: taking a configuration over, the data file, and loading a saved file.
#include "ui/FormMain.h"

#include "datafile/DataFile.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/Forms.h"
#include "ui/QtText.h"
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
    if (State != asIdle)
        throw EApplicationState::Reached("HandleFlightConfigurationSuccess", State);
    FlightConfig.Assign(ConfigureFlightForm->Config);
    LaunchElevation = ConfigureFlightForm->LaunchElevation;
    ResetFlightGrids(FlightConfig, LaunchElevation);
    if (ChooseDataFile()) {
        WriteDataFileHeader();
        SetState(asRunning);
    }
}

void TMainForm::HandleFlightConfigurationFailure() {
    setEnabled(true);
    activateWindow();
    if (State != asIdle)
        throw EApplicationState::Reached("HandleFlightConfigurationFailure", State);
}

void TMainForm::ForgetConfigFrames() {
    PrevConfigFrame.reset();
    LastConfigFrame.reset();
}

void TMainForm::GetConfigFrames(TConfigFramePair& frames) {
    frames.Previous = PrevConfigFrame.get();
    frames.Latest = LastConfigFrame.get();
}

bool TMainForm::ChooseDataFile() {
    const QString proposed = ToQString(ProposeDataFileName(Clock()));
    const QString chosen = UserDialogs().ChooseNewDataFile(this, proposed);
    if (chosen.isEmpty())
        return false;
    DataFileName = ToPath(chosen);
    return true;
}

void TMainForm::WriteDataFileHeader() {
    ::WriteDataFileHeader(DataFileName, FlightConfig, LaunchElevation);
    // Frames still waiting for an earlier flight's file stay bound to it; the user hears where they go.
    const std::string notice = DataWriter.Start(DataFileName);
    if (!notice.empty())
        UserDialogs().Information(this, ToQString(notice));
}

void TMainForm::LoadMenuItemClick() {
    if (LoadDataFile())
        PageControl1->setCurrentWidget(SavedDataSheet);
}

bool TMainForm::LoadDataFile() {
    const QString fileName = UserDialogs().ChooseSavedDataFile(this);
    if (fileName.isEmpty())
        return false;
    TLoadedDataFile loaded = ::LoadDataFile(ToPath(fileName));
    if (loaded.Outcome != TLoadOutcome::Loaded) {
        UserDialogs().Error(this, ToQString(LoadOutcomeMessage(loaded.Outcome)));
        return false;
    }
    ResetSavedDataGrid(loaded.Config);
    SavedDataGrid->Model().ReplaceRows(std::move(loaded.Rows));
    return true;
}

void TMainForm::ResetSavedDataGrid(const TUlvaneResult& config) {
    const std::vector<std::string> headers = SavedDataGridHeaders(config);
    TGridModel& cells = SavedDataGrid->Model();
    cells.SetRowCount(2);
    cells.ClearCells();
    cells.SetColCount(static_cast<int>(headers.size()));
    cells.SetRowTexts(0, headers);
}
