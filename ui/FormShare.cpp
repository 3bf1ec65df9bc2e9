// The sharing window: bind address and port, start and stop, the address as text and QR code.
#include "ui/FormShare.h"

#include "ui/EventHandler.h"
#include "ui/FormMain.h"
#include "ui/QtText.h"
#include "web/LocalAddresses.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <qrencode.h>

namespace {

constexpr int DefaultPort = 8770;
const QString AllInterfaces = QStringLiteral("All interfaces");

} // namespace

QImage QrCodeImage(const std::string& text, int scale) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int Quiet = 4;
    const int size = (code->width + 2 * Quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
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
    PortBox->setSpecialValueText(QStringLiteral("any free port"));
    PortBox->setValue(DefaultPort);
    form->addRow(QStringLiteral("Address"), AddressBox);
    form->addRow(QStringLiteral("Port"), PortBox);
    layout->addLayout(form);
    ShareButton = new QPushButton(QStringLiteral("Start sharing"), this);
    layout->addWidget(ShareButton);
    AddressLabel = new QLabel(QStringLiteral("Not shared. Students open the address shown here."), this);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddressLabel->setWordWrap(true);
    layout->addWidget(AddressLabel);
    QrLabel = new QLabel(this);
    QrLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(QrLabel);
    FollowTimer = new QTimer(this);
    FollowTimer->setInterval(1000);
    connect(FollowTimer, &QTimer::timeout, this, Handler(this, &TShareForm::FollowMainWindow));
    connect(ShareButton, &QPushButton::clicked, this, Handler(this, &TShareForm::ShareButtonClick));
    // Faults come from the server's threads; the window shows them on its own.
    WebServer.OnError = [this](const std::string& message) {
        const QString text = ToQString(message);
        QMetaObject::invokeMethod(
            this, [this, text] { ReportServerError(text); }, Qt::QueuedConnection);
    };
}

TShareForm::~TShareForm() {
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
                              ? std::string("0.0.0.0")
                              : AddressBox->currentText().toStdString();
    options.ChartScriptPath = CALDRINE_CHART_SCRIPT;
    LiveFile.clear();
    LiveRows = 0;
    SavedPath.clear();
    SavedRows = 0;
    FollowMainWindow();
    try {
        WebServer.Start(options);
    } catch (const EWebServerError& error) {
        AddressLabel->setText(ToQString(error.what()));
        QrLabel->clear();
        return;
    }
    AddressBox->setEnabled(false);
    PortBox->setEnabled(false);
    ShareButton->setText(QStringLiteral("Stop sharing"));
    ShowAddress();
    FollowTimer->start();
}

void TShareForm::StopSharing() {
    FollowTimer->stop();
    WebServer.Stop();
    AddressBox->setEnabled(true);
    PortBox->setEnabled(true);
    ShareButton->setText(QStringLiteral("Start sharing"));
    AddressLabel->setText(QStringLiteral("Not shared."));
    QrLabel->clear();
}

void TShareForm::ShowAddress() {
    const std::string host = AddressBox->currentText() == AllInterfaces
                                 ? LocalAddresses().front()
                                 : AddressBox->currentText().toStdString();
    const std::string address = ShareAddress(host, WebServer.Port(), WebServer.Token());
    AddressLabel->setText(ToQString(address));
    QrLabel->setPixmap(QPixmap::fromImage(QrCodeImage(address, 4)));
}

void TShareForm::FollowMainWindow() {
    const TSounding& live = Main.LiveSounding();
    const std::size_t rows = live.Points().size();
    if (Main.DataFileName() != LiveFile || rows < LiveRows) {
        LiveFile = Main.DataFileName();
        LiveRows = 0;
        if (LiveFile.empty()) {
            LivePublisher.Clear();
        } else {
            LivePublisher.Start({std::filesystem::path(LiveFile).filename().string(),
                                 Main.FlightConfig().GetConfigString(), Main.LaunchElevation(), LiveFile});
        }
    }
    if (!LiveFile.empty() && rows != LiveRows) {
        LivePublisher.Publish(live);
        LiveRows = rows;
    }
    const TSavedFlight& saved = Main.SavedFlight();
    if (saved.Path != SavedPath || saved.Sounding.Points().size() != SavedRows) {
        SavedPath = saved.Path;
        SavedRows = saved.Sounding.Points().size();
        if (SavedPath.empty()) {
            SavedPublisher.Clear();
        } else {
            SavedPublisher.Start({std::filesystem::path(SavedPath).filename().string(), saved.ModelName,
                                  saved.LaunchElevation, SavedPath});
            SavedPublisher.Publish(saved.Sounding);
        }
    }
    const bool savedShown = Main.PageControl1->currentWidget() == Main.SavedDataSheet && !SavedPath.empty();
    FlightFeed.Show(savedShown ? TFlightSlot::Saved : TFlightSlot::Live);
}

void TShareForm::ReportServerError(const QString& message) {
    AddressLabel->setText(message);
    Main.statusBar()->showMessage(message);
}

void InstallShareMenu(TMainForm& main) {
    QMenu* view = nullptr;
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
        share->show();
        share->raise();
        share->activateWindow();
    });
}
