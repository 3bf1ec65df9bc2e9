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
class QKeyEvent;
class QMouseEvent;
class QSize;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TMainForm;

// The address and QR code for a room: full screen, the code a good half of the screen's height, the
// address on one line in large type, and how many viewers follow. Escape or a click closes it.
class TProjectorView : public QWidget {
    Q_OBJECT

public:
    explicit TProjectorView(QWidget* parent);

    QLabel* QrLabel = nullptr;
    QLabel* AddressLabel = nullptr;
    QLabel* ViewersLabel = nullptr;

    // Lays the view out for a screen of that size and shows the address.
    void ShowAddress(const std::string& address, const QSize& screen);
    void ShowViewers(std::size_t viewers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// While sharing, the capture engine publishes the live flight and this window hands over the saved
// one and which of the two the main window shows, as the main window's signals tell; never starts by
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
    QLabel* ViewersLabel = nullptr;
    QPushButton* ProjectorButton = nullptr;
    TProjectorView* Projector = nullptr;

    void ShareButtonClick();
    void ProjectorButtonClick();
    // Sized for its content and placed beside the main window, on the same screen.
    void PlaceBesideMain();
    // The saved flight and the flight shown, handed to the page (the main window's signals call them).
    void FollowSavedFlight();
    void FollowShownFlight();
    // A replay of the saved flight moved on: its new rows, and its speed and pause for the page.
    void FollowReplay();
    // The units of the program's settings, where the frames come from, the receiver's signal and the
    // count of viewers: once a second while sharing.
    void FollowSettings();
    const TFlightFeed& Feed() const { return FlightFeed; }
    const TWebServer& Server() const { return WebServer; }

private:
    void StartSharing();
    void StopSharing();
    void ShowAddress();
    std::string SharedAddress() const;
    void ShowViewers();
    void FollowUnits();
    void FollowReceiver();
    void ReportServerError(const QString& message);

    TMainForm& Main;
    TFlightFeed FlightFeed;
    TWebServer WebServer{FlightFeed};
    TFlightPublisher SavedPublisher{FlightFeed, TFlightSlot::Saved};
    QTimer* FollowTimer = nullptr;
    TPageSettings PageSettings;
    bool Sharing = false;
    // False once the main window's capture engine has gone (the window is being destroyed).
    bool CaptureOpen = true;
};

// A QR code of the text as a black-on-white image, each module scale pixels, with the standard
// four-module quiet zone; a null image when the text cannot be encoded.
QImage QrCodeImage(const std::string& text, int scale);

// Adds View > Share with the class... to the main window (creating the View menu when missing).
void InstallShareMenu(TMainForm& main);
