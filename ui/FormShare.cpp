// The sharing window: bind address and port, start and stop, the address as text and QR code.
#include "ui/FormShare.h"

#include "capture/ReceiverOnPage.h"

#include "ui/EventHandler.h"
#include "ui/FormMain.h"
#include "ui/QtText.h"
#include "ui/ReceiverControl.h"
#include "ui/WindowPlacement.h"
#include "ui/charts/ChartsForm.h"
#include "web/LocalAddresses.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <qrencode.h>

namespace {

// Runs the class page from a small window: it starts and stops the web server and shows the
// address as text, as a QR code and on a full-screen view. FlightFeed is the state the parts
// share: the capture engine supplies the live flight, SavedPublisher the saved one, and the server
// is built on it. While sharing, the main window's signals bring flight and replay changes, and a
// timer polls units, receiver and viewer count. Settings reach the feed before the server starts,
// and the engine lets go of the feed before the server stops.
constexpr int DefaultPort = 8770;
const QString AllInterfaces = QStringLiteral("All interfaces (IPv4 and IPv6)");
// Pixels per module of the window's QR code: about 250 px, readable across a desk.
constexpr int WindowQrScale = 6;

QString ViewersText(std::size_t viewers) {
    return viewers == 1 ? QStringLiteral("1 viewer connected")
                        : QStringLiteral("%1 viewers connected").arg(viewers);
}

} // namespace

TProjectorView::TProjectorView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Caldrine - follow the flight"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(QStringLiteral("Follow the flight on your phone: scan the code or open"), this);
    heading->setAlignment(Qt::AlignCenter);
    QrLabel = new QLabel(this);
    QrLabel->setAlignment(Qt::AlignCenter);
    AddressLabel = new QLabel(this);
    AddressLabel->setAlignment(Qt::AlignCenter);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ViewersLabel = new QLabel(ViewersText(0), this);
    ViewersLabel->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(QrLabel);
    layout->addWidget(AddressLabel);
    layout->addWidget(ViewersLabel);
    layout->addStretch();
}

void TProjectorView::ShowAddress(const std::string& address, const QSize& screen) {
    // The code takes a good half of the height; the quiet zone stays white around it.
    const QImage probe = QrCodeImage(address, 1);
    // Integer division keeps each module a whole number of pixels. At scale 1 the probe's height
    // is the module count with the quiet zone, so on a 1080-pixel screen a 37-pixel probe gives
    // 594 / 37 = 16, a code of 592 pixels. A text that cannot be encoded leaves the label without
    // a code.
    const int scale = probe.isNull() ? 1 : std::max(1, screen.height() * 55 / 100 / probe.height());
    QrLabel->setPixmap(QPixmap::fromImage(QrCodeImage(address, scale)));
    const QString text = ToQString(address);
    AddressLabel->setText(text);
    // The largest type that keeps the address on one line within the screen's width.
    QFont large = font();
    int size = std::max(12, screen.height() / 14);
    for (; size > 12; size -= 2) {
        large.setPixelSize(size);
        if (QFontMetrics(large).horizontalAdvance(text) < screen.width() * 92 / 100)
            break;
    }
    // Needed after the loop as well: when no size fitted, or the loop never ran, the font does not
    // yet carry the final value.
    large.setPixelSize(size);
    AddressLabel->setFont(large);
    QFont small = font();
    small.setPixelSize(std::max(12, screen.height() / 28));
    // The heading has no member of its own, so it is reached by searching the children; the two
    // labels sized above are left out.
    for (QLabel* label : findChildren<QLabel*>())
        if (label != AddressLabel && label != QrLabel)
            label->setFont(small);
}

void TProjectorView::ShowViewers(std::size_t viewers) {
    ViewersLabel->setText(ViewersText(viewers));
}

void TProjectorView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TProjectorView::mousePressEvent(QMouseEvent*) {
    close();
}

QImage QrCodeImage(const std::string& text, int scale) {
    // Version 0 lets the library pick the smallest code that holds the text, and the final 1 keeps
    // upper and lower case apart. The deleter frees the code on both return paths.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int Quiet = 4;
    const int size = (code->width + 2 * Quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The modules lie row by row, one byte each, and only the lowest bit says dark or light, hence
    // the mask. Each dark one fills a square of scale by scale pixels: at scale 6 the top left
    // module starts at pixel 24, 24.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if ((code->data[y * code->width + x] & 1) != 0)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel((x + Quiet) * scale + dx, (y + Quiet) * scale + dy, qRgb(0, 0, 0));
    return image;
}

TShareForm::TShareForm(TMainForm& main) : QWidget(&main, Qt::Window), Main(main) {
    setWindowTitle(QStringLiteral("Share with the class"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddressBox = new QComboBox(this);
    AddressBox->addItem(AllInterfaces);
    for (const std::string& address : LocalAddresses())
        AddressBox->addItem(ToQString(address));
    PortBox = new QSpinBox(this);
    PortBox->setRange(0, 65535);
    // The special text stands for the minimum, 0, with which the system picks the port.
    PortBox->setSpecialValueText(QStringLiteral("any free port"));
    PortBox->setValue(DefaultPort);
    form->addRow(QStringLiteral("Address"), AddressBox);
    form->addRow(QStringLiteral("Port"), PortBox);
    layout->addLayout(form);
    ShareButton = new QPushButton(QStringLiteral("Start sharing"), this);
    layout->addWidget(ShareButton);
    AddressLabel = new QLabel(QStringLiteral("Not shared. Students open the address shown here."), this);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(AddressLabel);
    // The window's font may be given in pixels (the grids' font setting), which has no point size.
    QFont large = AddressLabel->font();
    // pixelSize is -1 for a font given in points, so the sign tells which unit to scale: 12 pixels
    // become qRound(16.8) = 17.
    if (large.pixelSize() > 0)
        large.setPixelSize(qRound(large.pixelSize() * 1.4));
    else
        large.setPointSizeF(large.pointSizeF() * 1.4);
    AddressLabel->setFont(large);
    QrLabel = new QLabel(this);
    QrLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(QrLabel);
    ViewersLabel = new QLabel(this);
    ViewersLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(ViewersLabel);
    ProjectorButton = new QPushButton(QStringLiteral("Show on the projector"), this);
    ProjectorButton->setEnabled(false);
    layout->addWidget(ProjectorButton);
    Projector = new TProjectorView(this);
    Projector->hide();
    connect(ProjectorButton, &QPushButton::clicked, this, Handler(this, &TShareForm::ProjectorButtonClick));
    FollowTimer = new QTimer(this);
    FollowTimer->setInterval(1000);
    connect(FollowTimer, &QTimer::timeout, this, Handler(this, &TShareForm::FollowSettings));
    connect(ShareButton, &QPushButton::clicked, this, Handler(this, &TShareForm::ShareButtonClick));
    connect(&main, &TMainForm::SavedSoundingChanged, this, Handler(this, &TShareForm::FollowSavedFlight));
    connect(&main, &TMainForm::ShownFlightChanged, this, Handler(this, &TShareForm::FollowShownFlight));
    connect(&main, &TMainForm::SavedReplayChanged, this, Handler(this, &TShareForm::FollowReplay));
    // As a child of the main window, this one is destroyed by that window's base class, after its
    // own members have gone. The flag keeps StopSharing and the destructor from reaching for the
    // engine then.
    connect(&main, &TMainForm::CaptureClosing, this, [this] { CaptureOpen = false; });
    // Faults come from the server's threads; the window shows them on its own.
    WebServer.OnError = [this](const std::string& message) {
        const QString text = ToQString(message);
        // The text is captured by value because the message reference need not outlive this call,
        // and the queued call runs later on the window's own thread.
        QMetaObject::invokeMethod(
            this, [this, text] { ReportServerError(text); }, Qt::QueuedConnection);
    };
}

TShareForm::~TShareForm() {
    // The feed is a member and dies with this window, so the engine must drop its pointer to it
    // first.
    if (Sharing && CaptureOpen)
        Main.Capture().ShareOn(nullptr);
    WebServer.OnError = nullptr;
    WebServer.Stop();
}

void TShareForm::ShareButtonClick() {
    if (WebServer.Running())
        StopSharing();
    else
        StartSharing();
}

void TShareForm::StartSharing() {
    TWebServerOptions options;
    options.Port = PortBox->value();
    options.BindAddress = AddressBox->currentText() == AllInterfaces
                              ? std::string("::")
                              : AddressBox->currentText().toStdString();
    options.ChartScriptPath = CALDRINE_CHART_SCRIPT;
    // Brought up to date before the server starts, so that the first viewer does not meet old
    // units or an old source.
    FollowUnits();
    FollowReceiver();
    try {
        WebServer.Start(options);
    } catch (const EWebServerError& error) {
        AddressLabel->setText(ToQString(error.what()));
        QrLabel->clear();
        return;
    }
    // Set before FollowSavedFlight, which returns at once while this is false.
    Sharing = true;
    Main.Capture().ShareOn(&FlightFeed);
    FollowSavedFlight();
    // SharedAddress reads the box each time it is called, so the choice must not change while the
    // server is bound to it.
    AddressBox->setEnabled(false);
    PortBox->setEnabled(false);
    ShareButton->setText(QStringLiteral("Stop sharing"));
    ProjectorButton->setEnabled(true);
    ShowAddress();
    FollowTimer->start();
}

void TShareForm::StopSharing() {
    FollowTimer->stop();
    // From here FollowSavedFlight and FollowReplay do nothing, though the main window's signals
    // stay connected.
    Sharing = false;
    if (CaptureOpen)
        Main.Capture().ShareOn(nullptr);
    WebServer.Stop();
    AddressBox->setEnabled(true);
    PortBox->setEnabled(true);
    ShareButton->setText(QStringLiteral("Start sharing"));
    ProjectorButton->setEnabled(false);
    Projector->close();
    AddressLabel->setText(QStringLiteral("Not shared."));
    QrLabel->clear();
    ViewersLabel->clear();
    adjustSize();
}

std::string TShareForm::SharedAddress() const {
    // A wildcard binding is no address a phone can open, so the first local one takes its place.
    const std::string host = AddressBox->currentText() == AllInterfaces
                                 ? LocalAddresses().front()
                                 : AddressBox->currentText().toStdString();
    // Port and token come from the running server; the box may hold 0, which is no port to open.
    return ShareAddress(host, WebServer.Port(), WebServer.Token());
}

void TShareForm::ShowAddress() {
    const std::string address = SharedAddress();
    AddressLabel->setText(ToQString(address));
    QrLabel->setPixmap(QPixmap::fromImage(QrCodeImage(address, WindowQrScale)));
    ShowViewers();
    adjustSize();
}

void TShareForm::ShowViewers() {
    const QString text = ViewersText(WebServer.Viewers());
    ViewersLabel->setText(text);
    if (Projector->isVisible())
        Projector->ShowViewers(WebServer.Viewers());
}

void TShareForm::ProjectorButtonClick() {
    // A projector is usually a second screen: the one that does not show the main window.
    QScreen* screen = Main.screen();
    for (QScreen* other : QGuiApplication::screens())
        if (other != Main.screen()) {
            screen = other;
            break;
        }
    Projector->ShowAddress(SharedAddress(), screen->size());
    Projector->ShowViewers(WebServer.Viewers());
    // Moving the view onto the chosen screen first decides which screen showFullScreen fills.
    Projector->setGeometry(screen->geometry());
    Projector->showFullScreen();
    Projector->raise();
    Projector->activateWindow();
}

void TShareForm::PlaceBesideMain() {
    adjustSize();
    // Wide enough for the title in full beside the window's buttons.
    const int titleWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    resize(std::max(width(), titleWidth + 160), height());
    PlaceBeside(*this, Main);
}

void TShareForm::FollowSavedFlight() {
    if (!Sharing)
        return;
    const TSavedFlight& saved = Main.SavedFlight();
    if (saved.Path.empty()) {
        SavedPublisher.Clear();
    } else {
        SavedPublisher.Start({std::filesystem::path(saved.Path).filename().string(), saved.ModelName,
                              saved.LaunchElevation, saved.Path});
        SavedPublisher.Publish(Main.SavedSounding());
    }
    // These two run with or without a saved flight, so a change of flight also renews the replay
    // state and the slot shown.
    FollowReplay();
    FollowShownFlight();
}

void TShareForm::FollowReplay() {
    if (!Sharing)
        return;
    if (!Main.SavedFlight().Path.empty())
        SavedPublisher.Publish(Main.SavedSounding());
    FlightFeed.SetReplay(Main.ReplayText());
}

void TShareForm::FollowShownFlight() {
    // Live is the fallback: Saved needs both the main window showing it and a path. Sharing is not
    // checked, so the choice also follows the main window between sessions.
    const bool savedShown = Main.SavedFlightShown() && !Main.SavedFlight().Path.empty();
    FlightFeed.Show(savedShown ? TFlightSlot::Saved : TFlightSlot::Live);
}

void TShareForm::FollowSettings() {
    FollowUnits();
    FollowReceiver();
    ShowViewers();
}

void TShareForm::FollowUnits() {
    const TDisplayUnits units =
        Main.ChartsWindow() != nullptr ? Main.ChartsWindow()->Units() : LoadDisplayUnits();
    // Working on a copy that keeps the source makes the comparison turn on the units alone, so the
    // timer's calls end here unless they changed.
    TPageSettings settings = PageSettings;
    settings.Units = units;
    if (settings == PageSettings)
        return;
    PageSettings = settings;
    FlightFeed.SetSettings(PageSettings);
    // The page converts its values at once; the summary text follows with the flight's next frame.
    Main.Capture().SetShareUnits(PageSettings);
    SavedPublisher.SetUnits(PageSettings);
}

// The source is what the program's receiver was last set to; no receiver at all is a receiver too.
void TShareForm::FollowReceiver() {
    const Receiver* link = Main.Receiver() != nullptr ? Main.Receiver()->Link() : nullptr;
    // The signal goes out at every call because it keeps changing, while the settings below are
    // sent only when the source differs. Without a link an empty reading replaces the last one.
    FlightFeed.SetSignal(link != nullptr ? ReceiverSignal(*link) : TSignalReading());
    const std::string source = link != nullptr ? ReceiverSourceLabel(*link) : std::string();
    if (source == PageSettings.Source)
        return;
    PageSettings.Source = source;
    FlightFeed.SetSettings(PageSettings);
}

void TShareForm::ReportServerError(const QString& message) {
    AddressLabel->setText(message);
    Main.statusBar()->showMessage(message);
}

void InstallShareMenu(TMainForm& main) {
    QMenu* view = nullptr;
    // The shortcut mark is stripped from a copy of the title, so a menu called &View matches too.
    for (QAction* action : main.menuBar()->actions())
        if (action->menu() != nullptr && action->text().remove(QLatin1Char('&')) == QStringLiteral("View"))
            view = action->menu();
    if (view == nullptr)
        view = main.menuBar()
                   ->insertMenu(main.HelpMenu->menuAction(), new QMenu(QStringLiteral("&View"), &main))
                   ->menu();
    auto* share = new TShareForm(main);
    share->hide();
    QAction* item = view->addAction(QStringLiteral("&Share with the class..."));
    QObject::connect(item, &QAction::triggered, share, [share] {
        // Placed only when hidden, so choosing the item again does not move a window the user has
        // put elsewhere.
        if (!share->isVisible())
            share->PlaceBesideMain();
        share->show();
        share->raise();
        share->activateWindow();
    });
}
