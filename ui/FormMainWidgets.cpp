// The main window's construction: menus, pages, buttons, the telemetry strip and the grids.
#include "ui/FormMain.h"
#include "ui/ReceiverControl.h"
#include "ui/ReceiverStrip.h"

#include "codec/CommonUtilities.h"
#include "ui/Application.h"
#include "ui/EventHandler.h"
#include "ui/FormMainLayout.h"
#include "ui/Lamps.h"
#include "ui/ReplayBar.h"
#include "ui/StringGrid.h"
#include "ui/charts/ChartsForm.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace FormMainLayout;

namespace {

// The panel has no layout, so the buttons keep these pixel positions at any window width. The
// callers step `left` by 81, the width of 75 and a gap of 6: 64, 145, 226, 307.
QPushButton* MakeButton(const QString& caption, int left, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 16, 75, 25);
    return button;
}

// The place is fixed here, so the lit and the unlit lamp made with it lie exactly on top of each
// other, left of the first button. Of two such siblings the one created later is in front.
QLabel* MakeLed(TLamp lamp, QWidget* parent) {
    auto* led = new QLabel(parent);
    led->setPixmap(DrawLamp(lamp, 15));
    led->setGeometry(29, 22, 15, 15);
    led->setAttribute(Qt::WA_TranslucentBackground);
    return led;
}

} // namespace

// The order matters: CreatePages reads the check mark of a menu item and so needs CreateMenus
// first, and FormCreate runs last, when the widgets, the timer and the receiver's strip exist.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), Clock(Now) {
    setWindowTitle(QStringLiteral("Caldrine - Educational"));
    setFont(TahomaPixels(11));
    CreateMenus();
    CreatePages();
    TelemetryTimer = new QTimer(this);
    // Sets a tick of one second without starting the timer; nothing ticks until start() is called.
    TelemetryTimer->setInterval(1000);
    connect(TelemetryTimer, &QTimer::timeout, this, Handler(this, &TMainForm::TelemetryTimerTimer));
    WarningLabel = new QLabel(this);
    // A widget added this way is covered while the status bar shows a temporary message, so a
    // receiver message hides the warnings for up to 15 seconds, after which they reappear.
    statusBar()->addWidget(WarningLabel, 1);
    ReceiverControl = new TReceiverControl(this);
    // The strip has a row of its own above the status bar: beside it the warnings and the decoder's
    // messages were cut to a few words at the window's width.
    auto* stripRow = new QToolBar(QStringLiteral("Receiver"), this);
    stripRow->setObjectName(QStringLiteral("ReceiverStripRow"));
    stripRow->setMovable(false);
    stripRow->setFloatable(false);
    // The main window's own context menu would let the user hide the row; with moving and floating
    // off as well, it stays where it is put.
    stripRow->setContextMenuPolicy(Qt::PreventContextMenu);
    stripRow->addWidget(ReceiverControl->Strip());
    addToolBar(Qt::BottomToolBarArea, stripRow);
    connect(ReceiverControl, &TReceiverControl::Message, this,
            [this](const QString& text) { RunHandler([&] { statusBar()->showMessage(text, 15000); }); });
    connect(ReceiverControl, &TReceiverControl::Listening, this, Handler(this, &TMainForm::OpenLateReceiver));
    // The page area is to get ClientHeight, so the bars around it are added on top: with bars of
    // 22, 30 and 22 pixels the window would be 622 + 74 = 696 high. Size hints are used because
    // the bars have not been laid out yet, and the strip must already be in its row for its hint
    // to count. RestoreSettings may replace this size later.
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height() + stripRow->sizeHint().height() +
                            statusBar()->sizeHint().height());
    FormCreate();
}

// Creates the actions first and connects them at the end. Slots run on a user's choice, so they
// may use widgets that are created after this method returns.
void TMainForm::CreateMenus() {
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    LoadMenuItem = FileMenu->addAction(QStringLiteral("&Load data file"));
    ExportMenu = FileMenu->addMenu(QStringLiteral("&Export"));
    ExportCsvMenuItem = ExportMenu->addAction(QStringLiteral("Flight as &CSV..."));
    ExportSoundingMenuItem = ExportMenu->addAction(QStringLiteral("Flight as &sounding text list..."));
    ExportLevelsMenuItem = ExportMenu->addAction(QStringLiteral("Standard &levels as CSV..."));
    ReportMenuItem = FileMenu->addAction(QStringLiteral("Flight &report..."));
    N3 = FileMenu->addSeparator();
    ExitMenuItem = FileMenu->addAction(QStringLiteral("E&xit"));
    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    AltitudeBesideTimeMenuItem = ViewMenu->addAction(QStringLiteral("&Altitude beside time"));
    AltitudeBesideTimeMenuItem->setCheckable(true);
    // setChecked does not emit triggered, so this alone does not reorder a grid; CreatePages calls
    // the click handler itself to apply the initial state.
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
    connect(ExportLevelsMenuItem, &QAction::triggered, this,
            Handler([this] { ExportMenuItemClick(TExportFormat::LevelsCsv); }));
    connect(ReportMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::ReportMenuItemClick));
    connect(ExitMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::ExitMenuItemClick));
    connect(IncreaseMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::IncreaseMenuItemClick));
    connect(decreaseMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::decreaseMenuItemClick));
    connect(AboutMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::AboutMenuItemClick));
    connect(AltitudeBesideTimeMenuItem, &QAction::triggered, this,
            Handler(this, &TMainForm::AltitudeBesideTimeMenuItemClick));
    connect(ChartsMenuItem, &QAction::triggered, this, Handler(this, &TMainForm::ChartsMenuItemClick));
    // ReceiverControl is still to be created at this point. The lambda captures the window and
    // reads the pointer when the item is chosen; capturing the pointer's present value would break
    // it.
    connect(ReceiverMenuItem, &QAction::triggered, this, Handler([this] { ReceiverControl->ShowWindow(); }));
    connect(ReceiverSettingsMenuItem, &QAction::triggered, this,
            Handler([this] { ReceiverControl->ShowSettings(); }));
}

// Builds both tabs, then applies the settings common to the three grids. Those last steps need
// CreateDataPanel to have made the upper two grids and the saved page its own.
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
    // The two panels above have fixed heights of 57 and 19, so the stretch of 1 gives the
    // remaining height to the grids.
    flightLayout->addWidget(CreateDataPanel(), 1);
    PageControl1->addTab(FlightControlSheet, LedImage(0), QStringLiteral("FlightControl"));

    SavedDataSheet = new QWidget;
    auto* savedLayout = new QVBoxLayout(SavedDataSheet);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(0);
    ReplayBar = new TReplayBar(SavedDataSheet);
    // The bar gets the address of the window's own sounding, which stays the same when another
    // flight is put into FSavedFlight.
    ReplayBar->SetFlight(&FSavedFlight.Sounding);
    connect(ReplayBar, &TReplayBar::ReplayToggled, this, [this] { emit SavedSoundingChanged(); });
    connect(ReplayBar, &TReplayBar::ReplayMoved, this, [this] { emit SavedReplayChanged(); });
    savedLayout->addWidget(ReplayBar);
    SavedDataGrid = new TStringGrid(SavedDataSheet);
    savedLayout->addWidget(SavedDataGrid);
    PageControl1->addTab(SavedDataSheet, QStringLiteral("Saved Data"));
    // Connected after both tabs are added: adding the first one changes the current index from -1
    // to 0, which would otherwise announce a shown flight in the middle of construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { emit ShownFlightChanged(); });

    // This is the size ChangeFontSize starts from, reading it back from ScrolledDataGrid. In steps
    // of 4 it goes from 16 to 12 to 8 and stays there, at SmallestCharacterHeight.
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->setFont(TahomaPixels(16));
    AltitudeBesideTimeMenuItemClick();
}

// Returned without a parent; the page's layout adopts it. The height of 57 leaves 16 pixels above
// and below the buttons of 25.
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
    // AppendTelemetryText adds at the end, so right alignment keeps the newest characters in view.
    TelemetryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The strip holds up to 500 characters; it must never widen the window, only cut them off at the left.
    TelemetryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    TelemetryLabel->setMinimumWidth(0);
    // Left to detect the format itself, the label could take received bytes such as "<b>" for
    // markup and not show them as they came.
    TelemetryLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(TelemetryLabel);
    return TelemetryPanel;
}

// Both grids here are views of one model, FlightRows, so a row written once appears in both. The
// upper one can be scrolled back through the flight while ScrollCurrentGrid keeps the lower one at
// the newest rows.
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
    // The panel's resize reaches eventFilter, which scrolls the lower grid again. With 20 rows and
    // 6 whole ones in view, row 14 goes to the top and rows 14 to 19 show. Installed after
    // CurrentDataGrid is set, since the handler uses it.
    LowerDataPanel->installEventFilter(this);

    // Adding a widget the splitter already holds moves it to the end, so these two calls settle
    // the order that the indexes 0 and 1 below rely on.
    Splitter1->addWidget(ScrolledDataGrid);
    Splitter1->addWidget(LowerDataPanel);
    // Height gained when the window grows goes to the lower pane, while the upper one keeps its
    // own.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Together these exceed the height available, so they are starting wishes that the splitter
    // fits to its real size. A stored splitter state replaces them in RestoreSettings.
    Splitter1->setSizes({128, ClientHeight});
    layout->addWidget(Splitter1);
    return DataPanel;
}
