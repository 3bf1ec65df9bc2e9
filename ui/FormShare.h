// View > Share with the class...: starts and stops the shared page and shows its address.
#pragma once

#include "web/FlightFeed.h"
#include "web/FlightPublisher.h"
#include "web/WebServer.h"

#include <QWidget>
#include <memory>
#include <string>

class QComboBox;
class QImage;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TMainForm;

// Follows the main window's live and saved flights once a second while sharing; never starts by
// itself. The server's faults arrive on its threads and are shown in the main window's status area.
class TShareForm : public QWidget {
    Q_OBJECT

public:
    explicit TShareForm(TMainForm& main);
    ~TShareForm() override;

    QComboBox* AddressBox = nullptr;
    QSpinBox* PortBox = nullptr;
    QPushButton* ShareButton = nullptr;
    QLabel* AddressLabel = nullptr;
    QLabel* QrLabel = nullptr;

    void ShareButtonClick();
    // Hands the main window's news to the page: called once a second while sharing.
    void FollowMainWindow();
    const TFlightFeed& Feed() const { return FlightFeed; }
    const TWebServer& Server() const { return WebServer; }

private:
    void StartSharing();
    void StopSharing();
    void ShowAddress();
    void ReportServerError(const QString& message);

    TMainForm& Main;
    TFlightFeed FlightFeed;
    TWebServer WebServer{FlightFeed};
    TFlightPublisher LivePublisher{FlightFeed, TFlightSlot::Live};
    TFlightPublisher SavedPublisher{FlightFeed, TFlightSlot::Saved};
    QTimer* FollowTimer = nullptr;
    // What the page was last given, to see a new flight or file.
    std::string LiveFile;
    std::size_t LiveRows = 0;
    std::string SavedPath;
    std::size_t SavedRows = 0;
};

// A QR code of the text as a black-on-white image, each module scale pixels, with the standard
// four-module quiet zone; a null image when the text cannot be encoded.
QImage QrCodeImage(const std::string& text, int scale);

// Adds View > Share with the class... to the main window (creating the View menu when missing).
void InstallShareMenu(TMainForm& main);
