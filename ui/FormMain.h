// The main window: the capture engine's tick, flight grids, saved-data page, menus and the flight hand-over.
#pragma once

#include "capture/CaptureEngine.h"
#include "codec/UlvaneEdu.h"
#include "sounding/FlightSounding.h"
#include "ui/Defs.h"
#include "ui/FlightExport.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QPushButton;
class QShowEvent;
class QSplitter;
class QTabWidget;
class QTimer;
class TStringGrid;
class TGridModel;
class TAboutForm;
class TAutoConfigureForm;
class TConfigureFlightForm;
class TChartsForm;
class TReceiverControl;
class TReplayBar;
struct TConfigFramePair;

// How the main window opens its decoder link. The default loads the exchange library beside the
// program; tests install a maker for a library of their choice, or one that raises ECwGetError.
using TReceiverFactory = std::function<std::unique_ptr<TUlvaneReceiver>()>;
TReceiverFactory& ReceiverFactory();

// The windows the main window opens and serves; TForms hands them in after creating them.
struct TMainFormDialogs {
    TConfigureFlightForm* ConfigureFlight = nullptr;
    TAutoConfigureForm* AutoConfigure = nullptr;
    TAboutForm* About = nullptr;
};

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Before the first show: the dialogs whose events FormShow wires and which the window opens.
    void SetDialogs(const TMainFormDialogs& dialogs);

    bool CwGetAvailable() const { return Engine->HasReceiver(); }
    TApplicationState State() const { return FState; }
    // The capture engine: the decoder link and the flight being captured.
    TCaptureEngine& Capture() { return *Engine; }
    const TCaptureEngine& Capture() const { return *Engine; }
    const TUlvaneResult& FlightConfig() const { return Engine->FlightConfig(); }
    double LaunchElevation() const { return Engine->LaunchElevation(); }
    double Altitude() const { return Engine->Altitude(); }
    double LastPressure() const { return Engine->LastPressure(); }
    const TUlvaneResult* PrevConfigFrame() const { return Engine->PrevConfigFrame(); }
    const TUlvaneResult* LastConfigFrame() const { return Engine->LastConfigFrame(); }
    const std::string& DataFileName() const { return Engine->DataFileName(); }
    const TDataFileWriter& DataWriter() const { return Engine->DataWriter(); }
    // The soundings of the flight being captured and of the file on the Saved Data page.
    const TSounding& LiveSounding() const { return Engine->Sounding(); }
    const TSavedFlight& SavedFlight() const { return FSavedFlight; }
    // The saved flight as the window shows it: the rows a replay has played so far, else all of them.
    const TSounding& SavedSounding() const;
    // "replay, 60 x" while the Saved Data page replays its flight; empty otherwise.
    std::string ReplayText() const;
    // The data files of the flight being captured and of the Saved Data page: nothing may be saved over them.
    std::vector<std::string> FlightFiles() const { return {DataFileName(), FSavedFlight.Path}; }
    // Which of the two the window shows: the Saved Data page's flight, or the live one.
    bool SavedFlightShown() const;

    // The local clock that names new data files and stamps the frames received (days).
    std::function<double()> Clock;
    // The same clock in seconds, as the capture engine's warnings count.
    double ClockSeconds() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* FlightControlSheet = nullptr;
    QWidget* FlightButtonPanel = nullptr;
    QLabel* RunningLed = nullptr;
    QLabel* StoppedLed = nullptr;
    QPushButton* RunButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* ChartsButton = nullptr;
    QWidget* TelemetryPanel = nullptr;
    QLabel* TelemetryLabel = nullptr;
    QWidget* DataPanel = nullptr;
    TStringGrid* ScrolledDataGrid = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* LowerDataPanel = nullptr;
    TStringGrid* CurrentDataGrid = nullptr;
    QWidget* SavedDataSheet = nullptr;
    TStringGrid* SavedDataGrid = nullptr;
    TReplayBar* ReplayBar = nullptr;
    QTimer* TelemetryTimer = nullptr;
    // The status bar's warnings: a broadcast that differs from the flight, a silent capture.
    QLabel* WarningLabel = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* LoadMenuItem = nullptr;
    QMenu* ExportMenu = nullptr;
    QAction* ExportCsvMenuItem = nullptr;
    QAction* ExportSoundingMenuItem = nullptr;
    QAction* ExportLevelsMenuItem = nullptr;
    QAction* ReportMenuItem = nullptr;
    QAction* N3 = nullptr;
    QAction* ExitMenuItem = nullptr;
    QMenu* ViewMenu = nullptr;
    QAction* AltitudeBesideTimeMenuItem = nullptr;
    QAction* ChartsMenuItem = nullptr;
    QAction* ReceiverMenuItem = nullptr;
    QAction* ReceiverSettingsMenuItem = nullptr;
    QMenu* FontMenu = nullptr;
    QAction* IncreaseMenuItem = nullptr;
    QAction* decreaseMenuItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* AboutMenuItem = nullptr;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormCloseQuery(bool& canClose);
    void RunButtonClick();
    void StopButtonClick();
    void ClearButtonClick();
    void TelemetryTimerTimer();
    void LowerDataPanelResize();
    void IncreaseMenuItemClick();
    void decreaseMenuItemClick();
    void ExitMenuItemClick();
    void AboutMenuItemClick();
    void LoadMenuItemClick();
    // Exports the flight of the page shown: the saved file's on the Saved Data page, else the live one.
    void ExportMenuItemClick(TExportFormat format);
    // Asks for the report's title block and file, and writes the report of the flight of the page shown.
    void ReportMenuItemClick();
    // The flight of the page shown: the saved file's on the Saved Data page, else the live one.
    TFlightToExport ShownFlight() const;
    // Shows the altitude right after the time in all three grids, or last as in the data file.
    void AltitudeBesideTimeMenuItemClick();
    void ChartsMenuItemClick();

    // Operations of the window.
    void SetState(TApplicationState state);
    void ResetFlightGrids(const TUlvaneResult& config, double elevation, bool alreadyFlying = false);
    void ScrollCurrentGrid();
    void ChangeFontSize(int delta);
    void AppendTelemetryText(const std::string& text);

    // The flight-configuration hand-over.
    void HandleFlightConfigurationSuccess();
    void HandleFlightConfigurationFailure();
    void ForgetConfigFrames();
    void GetConfigFrames(TConfigFramePair& frames);

    // The data file.
    // Asks for the new flight's data file; empty when the user cancelled.
    std::string ChooseDataFile();
    // Writes the data file's header and starts capturing into it.
    void StartCapture(const std::string& dataFile);
    bool LoadDataFile();
    void ResetSavedDataGrid(const TUlvaneResult& config);

    // The supervised decoder, its strip in the status bar, the Receiver window and the settings.
    TReceiverControl* Receiver() const { return ReceiverControl; }

    // The Charts window once View > Charts has opened it; nullptr before.
    TChartsForm* ChartsWindow() const { return Charts.get(); }

    // The tab image index of the FlightControl page: 0 the unlit lamp, 1 the green lamp.
    int FlightControlImage() const { return FlightControlImageIndex; }

signals:
    // The window has closed: the program ends.
    void Closed();
    // LiveSounding() was emptied or grew (in the tick, after the grid rows); SavedFlight() was replaced,
    // or a replay of it began or ended (SavedSounding() changed as a whole).
    void LiveSoundingChanged();
    void SavedSoundingChanged();
    // A replay moved on (SavedSounding() grew or was taken back), or changed its speed or pause.
    void SavedReplayChanged();
    // The window turned to the other flight (SavedFlightShown changed).
    void ShownFlightChanged();
    // The capture engine is about to go with the window: Capture() must not be used any more.
    void CaptureClosing();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreatePages();
    QWidget* CreateFlightButtonPanel();
    QWidget* CreateTelemetryPanel();
    QWidget* CreateDataPanel();
    void ConnectDialogs();
    void RestoreSettings();
    void SaveSettings();
    void OpenReceiver();
    std::unique_ptr<TUlvaneReceiver> MakeReceiver();
    // Opens the decoder link once a decoder listens where none did at start-up.
    void OpenLateReceiver();
    void ShowFlightRows(TDisplayRows rows);
    void ReportAppend(const TAppendReport& report);
    void ShowWarnings();
    bool ConfirmLosingWaitingLines();

    TApplicationState FState = asIdle;
    std::unique_ptr<TCaptureEngine> Engine;
    TSavedFlight FSavedFlight;

    TMainFormDialogs Dialogs;
    TGridModel* FlightRows = nullptr;
    // The live sounding's revision whose doubtful values FlightRows shows.
    std::size_t MarkedRevision = 0;
    std::unique_ptr<TChartsForm> Charts;
    TReceiverControl* ReceiverControl = nullptr;
    int FlightControlImageIndex = 0;
    bool Shown = false;
};
