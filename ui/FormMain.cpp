// The main window: its controls, states, capture cycle and menu commands.
#include "ui/FormMain.h"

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
#include "ui/ReceiverStrip.h"
#include "ui/StringGrid.h"
#include "ui/UserDialogs.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/ChartsHookup.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// The window's clock counts days; the warnings count seconds.
constexpr double SecondsPerDay = 86400.0;

constexpr int ClientWidth = 599;
constexpr int ClientHeight = 622;
constexpr int TelemetryLength = 500;
constexpr int SmallestCharacterHeight = 8;

QPushButton* MakeButton(const QString& caption, int left, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 16, 75, 25);
    return button;
}

QLabel* MakeLed(TLamp lamp, QWidget* parent) {
    auto* led = new QLabel(parent);
    led->setPixmap(DrawLamp(lamp, 15));
    led->setGeometry(29, 22, 15, 15);
    led->setAttribute(Qt::WA_TranslucentBackground);
    return led;
}

} // namespace

TReceiverFactory& ReceiverFactory() {
    static TReceiverFactory factory = [] { return std::make_unique<TUlvaneReceiver>(); };
    return factory;
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), Clock(Now) {
    setWindowTitle(QStringLiteral("Caldrine - Educational"));
    setFont(TahomaPixels(11));
    CreateMenus();
    CreatePages();
    TelemetryTimer = new QTimer(this);
    TelemetryTimer->setInterval(1000);
    connect(TelemetryTimer, &QTimer::timeout, this, Handler(this, &TMainForm::TelemetryTimerTimer));
    WarningLabel = new QLabel(this);
    statusBar()->addWidget(WarningLabel, 1);
    ReceiverControl = new TReceiverControl(this);
    statusBar()->addPermanentWidget(ReceiverControl->Strip());
    connect(ReceiverControl, &TReceiverControl::Message, this,
            [this](const QString& text) { RunHandler([&] { statusBar()->showMessage(text, 15000); }); });
    connect(ReceiverControl, &TReceiverControl::Listening, this, Handler(this, &TMainForm::OpenLateReceiver));
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::CreateMenus() {
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    LoadMenuItem = FileMenu->addAction(QStringLiteral("&Load data file"));
    ExportMenu = FileMenu->addMenu(QStringLiteral("&Export"));
    ExportCsvMenuItem = ExportMenu->addAction(QStringLiteral("Flight as &CSV..."));
    ExportSoundingMenuItem = ExportMenu->addAction(QStringLiteral("Flight as &sounding text list..."));
    N3 = FileMenu->addSeparator();
    ExitMenuItem = FileMenu->addAction(QStringLiteral("E&xit"));
    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    AltitudeBesideTimeMenuItem = ViewMenu->addAction(QStringLiteral("&Altitude beside time"));
    AltitudeBesideTimeMenuItem->setCheckable(true);
    AltitudeBesideTimeMenuItem->setChecked(true);
    ChartsMenuItem = ViewMenu->addAction(QStringLiteral("&Charts"));
    ChartsMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    ReceiverMenuItem = ViewMenu->addAction(QStringLiteral("&Receiver"));
    ReceiverMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ReceiverSettingsMenuItem = ViewMenu->addAction(QStringLiteral("Receiver se&ttings..."));
    FontMenu = menuBar()->addMenu(QStringLiteral("F&ont"));
    IncreaseMenuItem = FontMenu->addAction(QStringLiteral("&Increase size"));
    decreaseMenuItem = FontMenu->addAction(QStringLiteral("&Decrease size"));
    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    AboutMenuItem = HelpMenu->addAction(QStringLiteral("&About CaldrineEdu"));
    // Ctrl++ and Ctrl+-, as in other programs; Ctrl+= too, for keyboards where + needs Shift.
    IncreaseMenuItem->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    decreaseMenuItem->setShortcuts(QKeySequence::ZoomOut);

    connect(LoadMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::LoadMenuItemClick));
    connect(ExportCsvMenuItem, &QAction::triggered, this,
            Handler([this] { ExportMenuItemClick(TExportFormat::Csv); }));
    connect(ExportSoundingMenuItem, &QAction::triggered, this,
            Handler([this] { ExportMenuItemClick(TExportFormat::SoundingText); }));
    connect(ExitMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::ExitMenuItemClick));
    connect(IncreaseMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::IncreaseMenuItemClick));
    connect(decreaseMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::decreaseMenuItemClick));
    connect(AboutMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::AboutMenuItemClick));
    connect(AltitudeBesideTimeMenuItem, &QAction::triggered, this,
            Handler(this, &TMainForm::AltitudeBesideTimeMenuItemClick));
    connect(ChartsMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::ChartsMenuItemClick));
    connect(ReceiverMenuItem, &QAction::triggered, this, Handler([this] { ReceiverControl->ShowWindow(); }));
    connect(ReceiverSettingsMenuItem, &QAction::triggered, this,
            Handler([this] { ReceiverControl->ShowSettings(); }));
}

void TMainForm::CreatePages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setFont(TahomaPixels(16));
    PageControl1->setIconSize(QSize(16, 16));
    setCentralWidget(PageControl1);

    FlightControlSheet = new QWidget;
    auto* flightLayout = new QVBoxLayout(FlightControlSheet);
    flightLayout->setContentsMargins(0, 0, 0, 0);
    flightLayout->setSpacing(0);
    flightLayout->addWidget(CreateFlightButtonPanel());
    flightLayout->addWidget(CreateTelemetryPanel());
    flightLayout->addWidget(CreateDataPanel(), 1);
    PageControl1->addTab(FlightControlSheet, LedImage(0), QStringLiteral("FlightControl"));

    SavedDataSheet = new QWidget;
    auto* savedLayout = new QVBoxLayout(SavedDataSheet);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    SavedDataGrid = new TStringGrid(SavedDataSheet);
    savedLayout->addWidget(SavedDataGrid);
    PageControl1->addTab(SavedDataSheet, QStringLiteral("Saved Data"));

    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->setFont(TahomaPixels(16));
    AltitudeBesideTimeMenuItemClick();
}

QWidget* TMainForm::CreateFlightButtonPanel() {
    FlightButtonPanel = new QWidget;
    FlightButtonPanel->setFixedHeight(57);
    RunningLed = MakeLed(TLamp::Lit, FlightButtonPanel);
    StoppedLed = MakeLed(TLamp::Unlit, FlightButtonPanel);
    RunButton = MakeButton(QStringLiteral("&Run"), 64, FlightButtonPanel);
    StopButton = MakeButton(QStringLiteral("&Stop"), 145, FlightButtonPanel);
    ClearButton = MakeButton(QStringLiteral("&Clear"), 226, FlightButtonPanel);
    ChartsButton = MakeButton(QStringLiteral("Charts"), 307, FlightButtonPanel);
    ChartsButton->setToolTip(QStringLiteral("Show the flight as charts (Ctrl+G)"));
    connect(RunButton, &QPushButton::clicked, this, Handler(this, &TMainForm::RunButtonClick));
    connect(StopButton, &QPushButton::clicked, this, Handler(this, &TMainForm::StopButtonClick));
    connect(ClearButton, &QPushButton::clicked, this, Handler(this, &TMainForm::ClearButtonClick));
    connect(ChartsButton, &QPushButton::clicked, this, Handler(this, &TMainForm::ChartsMenuItemClick));
    return FlightButtonPanel;
}

QWidget* TMainForm::CreateTelemetryPanel() {
    TelemetryPanel = new QWidget;
    TelemetryPanel->setFixedHeight(19);
    auto* layout = new QHBoxLayout(TelemetryPanel);
    layout->setContentsMargins(20, 0, 20, 0);
    TelemetryLabel = new QLabel(TelemetryPanel);
    TelemetryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The strip holds up to 500 characters; it must never widen the window, only cut them off at the left.
    TelemetryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    TelemetryLabel->setMinimumWidth(0);
    TelemetryLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(TelemetryLabel);
    return TelemetryPanel;
}

QWidget* TMainForm::CreateDataPanel() {
    DataPanel = new QWidget;
    auto* layout = new QVBoxLayout(DataPanel);
    layout->setContentsMargins(0, 0, 0, 0);

    FlightRows = new TGridModel(this);
    Splitter1 = new QSplitter(Qt::Vertical, DataPanel);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    ScrolledDataGrid = new TStringGrid(Splitter1, FlightRows);

    LowerDataPanel = new QWidget(Splitter1);
    auto* lowerLayout = new QVBoxLayout(LowerDataPanel);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    CurrentDataGrid = new TStringGrid(LowerDataPanel, FlightRows);
    CurrentDataGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Following the newest row must not leave a strip of an older row under the header row.
    CurrentDataGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lowerLayout->addWidget(CurrentDataGrid);
    LowerDataPanel->installEventFilter(this);

    Splitter1->addWidget(ScrolledDataGrid);
    Splitter1->addWidget(LowerDataPanel);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({128, ClientHeight});
    layout->addWidget(Splitter1);
    return DataPanel;
}

void TMainForm::FormCreate() {
    FFlightConfig = TUlvaneResult();
    FLaunchElevation = 0;
    FCwGetAvailable = false;
    FAltitude = 0;
    FLastPressure = std::numeric_limits<double>::quiet_NaN();
    OpenReceiver();
    SetState(asIdle);
}

void TMainForm::OpenReceiver() {
    // The decoder first, so that the link finds it listening.
    ReceiverControl->Start();
    try {
        FReceiver = ReceiverFactory()();
        FCwGetAvailable = FReceiver != nullptr;
    } catch (const ECwGetError& error) {
        FReceiver.reset();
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
}

void TMainForm::OpenLateReceiver() {
    if (FCwGetAvailable)
        return;
    try {
        FReceiver = ReceiverFactory()();
    } catch (const ECwGetError&) {
        return; // the box was shown at start-up; the status bar tells what the decoder does
    }
    FCwGetAvailable = FReceiver != nullptr;
    if (FCwGetAvailable && Shown)
        TelemetryTimer->start();
    SetState(FState);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous() || Shown)
        return;
    Shown = true;
    if (const QScreen* display = screen(); display != nullptr)
        move(display->availableGeometry().center() - rect().center());
    RunHandler([this] { FormShow(); });
}

void TMainForm::FormShow() {
    ConnectDialogs();
    if (FCwGetAvailable)
        TelemetryTimer->start();
    // Also sets the grids' fonts, to the height used last time.
    RestoreSettings();
    ResetFlightGrids(FFlightConfig, FLaunchElevation);
    ResetSavedDataGrid(FFlightConfig);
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
        Dialogs.AutoConfigure->OnGetConfigFrames = [this](TConfigFramePair& frames) {
            GetConfigFrames(frames);
        };
    }
}

void TMainForm::FormDestroy() {
    TelemetryTimer->stop();
    ForgetConfigFrames();
    FReceiver.reset();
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
    if (canClose)
        canClose = ConfirmLosingWaitingLines();
}

bool TMainForm::ConfirmLosingWaitingLines() {
    if (FDataWriter.WaitingCount() == 0)
        return true;
    ReportAppend(AppendDataLines({}));
    if (FDataWriter.WaitingCount() == 0)
        return true;
    return UserDialogs().Confirm(
        this, ToQString(FDataWriter.WaitingSummary()) +
                  QStringLiteral("\nThese frames will be lost if you quit now.  Really quit?"));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LowerDataPanel && event->type() == QEvent::Resize)
        RunHandler([this] { LowerDataPanelResize(); });
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetState(TApplicationState state) {
    const TApplicationState previous = FState;
    FState = state;
    const bool running = state == asRunning;
    if (running && previous == asIdle)
        FWarnings.StartFlight(FFlightConfig);
    if (running)
        FWarnings.CaptureStarted(Clock() * SecondsPerDay);
    else if (state == asStopped)
        FWarnings.CaptureStopped();
    else
        FWarnings.Clear();
    ShowWarnings();
    RunButton->setEnabled(!running && FCwGetAvailable);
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
        setEnabled(false);
        ShowModelessly(*Dialogs.ConfigureFlight);
        break;
    case asRunning:
    case asStopped:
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
        ResetFlightGrids(FFlightConfig, FLaunchElevation);
        SetState(asIdle);
    }
}

void TMainForm::TelemetryTimerTimer() {
    if (!FReceiver)
        return;
    TUlvaneResultList frames;
    TUlvaneResultList dataFrames;
    std::string text;
    FReceiver->Poll(FFlightConfig, frames, text);
    AppendTelemetryText(text);
    for (std::unique_ptr<TUlvaneResult>& frame : frames) {
        if (frame->FrameKind != fkInvalid)
            FWarnings.FrameArrived(Clock() * SecondsPerDay);
        if (frame->FrameKind == fkConfiguration)
            FWarnings.BroadcastSeen(frame->RawData);
        if (frame->FrameKind == fkData)
            dataFrames.push_back(std::move(frame));
        else if (frame->FrameKind == fkConfiguration)
            StoreConfigFrame(*frame);
    }
    ShowWarnings();
    // The report comes last: its box runs further ticks, which must find this tick's rows in place.
    TAppendReport report;
    if (FState == asRunning && !dataFrames.empty()) {
        report = AppendDataLines(dataFrames);
        ShowFlightRows(dataFrames);
    } else if (FDataWriter.WaitingCount() > 0) {
        report = AppendDataLines({});
    }
    ReportAppend(report);
}

void TMainForm::ShowWarnings() {
    WarningLabel->setText(ToQString(FWarnings.Text(Clock() * SecondsPerDay)));
}

void TMainForm::ShowFlightRows(const TUlvaneResultList& dataFrames) {
    TDisplayRows rows;
    BuildDisplayRows(dataFrames, FAltitude, FLastPressure, rows);
    FLiveSounding.Append(dataFrames);
    FlightRows->FillLastRowAndAppend(std::move(rows));
    ScrollCurrentGrid();
    emit LiveSoundingChanged();
}

TAppendReport TMainForm::AppendDataLines(const TUlvaneResultList& records) {
    return FDataWriter.Append(records);
}

void TMainForm::ReportAppend(const TAppendReport& report) {
    if (report.Status == TAppendStatus::FailureBegan)
        UserDialogs().Error(this, ToQString(report.Message));
    else if (report.Status == TAppendStatus::Recovered)
        UserDialogs().Information(this, ToQString(report.Message));
}

void TMainForm::AppendTelemetryText(const std::string& text) {
    if (text.empty())
        return;
    // One character per received byte, so that the strip holds exactly the last 500 of them.
    QString strip =
        TelemetryLabel->text() + QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (strip.size() > TelemetryLength)
        strip = strip.right(TelemetryLength);
    TelemetryLabel->setText(strip);
}

void TMainForm::StoreConfigFrame(const TUlvaneResult& record) {
    FPrevConfigFrame = std::move(FLastConfigFrame);
    FLastConfigFrame = std::make_unique<TUlvaneResult>();
    FLastConfigFrame->Assign(record);
}

void TMainForm::ResetFlightGrids(const TUlvaneResult& config, double elevation) {
    FAltitude = elevation;
    FLastPressure = std::numeric_limits<double>::quiet_NaN();
    FLiveSounding.Reset(elevation);
    const std::vector<std::string> headers = SavedDataGridHeaders(config);
    FlightRows->SetRowCount(2);
    FlightRows->ClearCells();
    FlightRows->SetColCount(static_cast<int>(headers.size()));
    FlightRows->SetRowTexts(0, headers);
    emit LiveSoundingChanged();
}

void TMainForm::ScrollCurrentGrid() {
    const int rows = CurrentDataGrid->RowCount();
    if (rows < 2)
        return;
    CurrentDataGrid->SetRow(rows - 1);
    const int visible = CurrentDataGrid->WholeRowsInView();
    CurrentDataGrid->SetTopRow(visible < rows ? rows - visible : 1);
}

void TMainForm::ChangeFontSize(int delta) {
    const int height = std::max(ScrolledDataGrid->font().pixelSize() + delta, SmallestCharacterHeight);
    const QFont font = TahomaPixels(height);
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid}) {
        grid->setFont(font);
        grid->SetDefaultRowHeight(height + 10);
    }
    const int width = ScrolledDataGrid->fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXXXXXXX"));
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->SetDefaultColWidth(width);
    // Rows of another height fit the lower grid in another number: the newest go back to its bottom.
    ScrollCurrentGrid();
}

void TMainForm::LowerDataPanelResize() {
    ScrollCurrentGrid();
}

void TMainForm::IncreaseMenuItemClick() {
    ChangeFontSize(4);
}

void TMainForm::decreaseMenuItemClick() {
    ChangeFontSize(-4);
}

void TMainForm::ExitMenuItemClick() {
    close();
}

void TMainForm::AltitudeBesideTimeMenuItemClick() {
    // The altitude is the grids' last column; the data file keeps that order whatever is shown.
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->SetLastColumnFirst(AltitudeBesideTimeMenuItem->isChecked());
}

void TMainForm::ChartsMenuItemClick() {
    if (!Charts)
        Charts = MakeChartsWindow(*this);
    Charts->show();
    Charts->raise();
    Charts->activateWindow();
}

void TMainForm::AboutMenuItemClick() {
    ShowModelessly(*Dialogs.About);
}
