// View > Share with the class...: sharing starts only when asked, shows its address and QR code,
// follows the flight, and stopping ends the page.
#include "support/MainWindowFixture.h"

#include "ui/FormReceiverSettings.h"
#include "ui/FormShare.h"
#include "ui/ReceiverControl.h"
#include "web/LocalAddresses.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <httplib.h>
#include <thread>

namespace {

// Adds nothing to MainWindowFixture but a suite name. Both tests drive TShareForm the same way:
// set the address and port, click ShareButton, check that the server runs, and then read Port()
// and Token(), which every requested path needs.
class ShareWindowTest : public MainWindowFixture {};

// Compares the whole text, mnemonic ampersand included, and returns the first match. The search is
// recursive, so actions owned by submenus are found too. Returns nullptr when nothing matches, so
// check before triggering.
QAction* FindAction(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST_F(ShareWindowTest, SharesTheFlightOnlyWhenAskedAndStops) {
    auto* share = Main->findChild<TShareForm*>();
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->Server().Running());
    EXPECT_EQ(share->PortBox->value(), 8770);
    QAction* item = FindAction(*Main, QStringLiteral("&Share with the class..."));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(share->isVisible());
    EXPECT_FALSE(share->Server().Running());

    // Every address of the machine is offered, IPv6 too, beside every interface at once.
    EXPECT_EQ(share->AddressBox->itemText(0), QStringLiteral("All interfaces (IPv4 and IPv6)"));
    for (const std::string& address : LocalAddresses())
        EXPECT_GE(share->AddressBox->findText(QString::fromStdString(address)), 0) << address;
    // Sized for its title and placed beside the main window, not over it.
    EXPECT_GE(share->width(), QFontMetrics(share->font()).horizontalAdvance(share->windowTitle()));
    const QRect room = Main->screen()->availableGeometry();
    if (room.width() - Main->frameGeometry().width() >= share->frameGeometry().width() + 8) {
        EXPECT_FALSE(share->frameGeometry().intersects(Main->frameGeometry()))
            << "share at " << share->x() << "," << share->y() << ", main window right edge "
            << Main->frameGeometry().right();
    }
    EXPECT_TRUE(room.contains(share->pos())) << share->x() << "," << share->y();
    EXPECT_FALSE(share->ProjectorButton->isEnabled());

    share->AddressBox->setCurrentText(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(share->AddressBox->currentText(), QStringLiteral("127.0.0.1"));
    share->PortBox->setValue(0);
    share->ShareButton->click();
    ASSERT_TRUE(share->Server().Running()) << share->AddressLabel->text().toStdString();
    const int port = share->Server().Port();
    const std::string token = share->Server().Token();
    EXPECT_EQ(share->AddressLabel->text().toStdString(),
              "http://127.0.0.1:" + std::to_string(port) + "/" + token + "/");
    ASSERT_FALSE(share->QrLabel->pixmap().isNull());
    EXPECT_GT(share->QrLabel->pixmap().width(), 100);

    httplib::Client client("127.0.0.1", port);
    const httplib::Result page = client.Get("/" + token + "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // The projector view: full screen, a QR code over a third of the screen's height, the address on
    // one line in type that fills the width, and the viewers counted.
    ASSERT_TRUE(share->ProjectorButton->isEnabled());
    share->ProjectorButton->click();
    TProjectorView& projector = *share->Projector;
    EXPECT_TRUE(projector.isVisible());
    EXPECT_TRUE(projector.isFullScreen());
    const QSize screen = Main->screen()->size();
    EXPECT_GE(projector.QrLabel->pixmap().height() * 3, screen.height());
    EXPECT_LE(projector.QrLabel->pixmap().height(), screen.height() * 3 / 4);
    EXPECT_EQ(projector.AddressLabel->text(), share->AddressLabel->text());
    const int addressWidth =
        QFontMetrics(projector.AddressLabel->font()).horizontalAdvance(projector.AddressLabel->text());
    EXPECT_LT(addressWidth, screen.width());
    EXPECT_GT(addressWidth, screen.width() / 2);
    EXPECT_EQ(projector.ViewersLabel->text(), QStringLiteral("0 viewers connected"));
    httplib::Client viewer("127.0.0.1", port);
    std::thread stream(
        [&] { viewer.Get("/" + token + "/events", [](const char*, std::size_t) { return false; }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->Server().Viewers() == 1; }, 5000));
    share->FollowSettings();
    EXPECT_EQ(projector.ViewersLabel->text(), QStringLiteral("1 viewer connected"));
    EXPECT_EQ(share->ViewersLabel->text(), QStringLiteral("1 viewer connected"));
    stream.join();
    QTest::keyClick(&projector, Qt::Key_Escape);
    EXPECT_FALSE(projector.isVisible());

    StartFlight(FlightConfigString, QStringLiteral("150"), PathInFolder(QStringLiteral("flight.txt")));
    // The capture engine publishes each tick's rows itself: no call, no timer.
    Tick("/" + DataFrame + "/" + LowerPressureFrame + "/");
    EXPECT_EQ(share->Feed().RowCount(TFlightSlot::Live), 2u);
    const httplib::Result data = client.Get("/" + token + "/live/data.txt");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->status, 200);
    EXPECT_EQ(data->body.rfind("Ulvane data\t", 0), 0u);

    share->ShareButton->click();
    EXPECT_FALSE(share->Server().Running());
    EXPECT_FALSE(share->ProjectorButton->isEnabled());
    EXPECT_TRUE(share->QrLabel->pixmap().isNull());
    EXPECT_FALSE(client.Get("/" + token + "/"));
}

// The first events a new viewer gets, up to and including the one that holds marker.
std::string EventsUpTo(int port, const std::string& token, const std::string& marker) {
    httplib::Client viewer("127.0.0.1", port);
    viewer.set_read_timeout(5);
    std::string events;
    viewer.Get("/" + token + "/events", [&](const char* data, std::size_t size) {
        events.append(data, size);
        return events.find(marker) == std::string::npos;
    });
    return events;
}

// The page learns from the program's own receiver where the frames come from and how strong it hears them.
TEST_F(ShareWindowTest, ThePageNamesTheReceiversSourceAndSignal) {
    const std::string socket = PathInFolder(QStringLiteral("decoder.sock")).toStdString();
    // Puts the global starter back even when an ASSERT leaves the test early. The lambda set below
    // refers to the local socket path and must not outlive this test.
    struct TRestore {
        TDecoderStarter Saved = DecoderStarter();
        ~TRestore() { DecoderStarter() = Saved; }
    } restore;
    DecoderStarter() = [&] { return std::make_unique<Receiver>(socket, CALDRINE_CW_PATH); };
    StoreReceiverSettings(ReceiverSettings());
    ASSERT_TRUE(Main->Receiver()->Start());
    auto* share = Main->findChild<TShareForm*>();
    share->AddressBox->setCurrentText(QStringLiteral("127.0.0.1"));
    share->PortBox->setValue(0);
    share->ShareButton->click();
    ASSERT_TRUE(share->Server().Running());
    const int port = share->Server().Port();
    const std::string token = share->Server().Token();
    // The marker is just the key, so a wrong label is still fetched and fails the comparison.
    EXPECT_NE(EventsUpTo(port, token, "\"source\"").find(R"("source":"simulated, 6 x faster")"),
              std::string::npos);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Status() is tested before its Signal is read, as it may be empty at first. Tick() is called
    // by hand because sleeping here runs no event loop. On timeout the loop just ends, and the
    // check on the signal event fails.
    while (!(Main->Receiver()->Link()->Status() && Main->Receiver()->Link()->Status()->Signal) &&
           std::chrono::steady_clock::now() < deadline) {
        Main->Receiver()->Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    share->FollowSettings();
    EXPECT_NE(EventsUpTo(port, token, "event: signal").find(R"(data: {"state":"heard","snr":)"),
              std::string::npos);
    share->ShareButton->click();
}

TEST(QrCodeTest, ImageHasQuietZoneAndModules) {
    const QImage image = QrCodeImage("http://192.168.1.20:8770/0123456789abcdef0123456789abcdef/", 3);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % 3, 0);
    // White quiet zone, black finder pattern in the top left corner.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    // Four white modules of 3 pixels take up pixels 0 to 11, so pixel 13 is the middle of the
    // first black module, 12 to 14.
    EXPECT_EQ(image.pixel(4 * 3 + 1, 4 * 3 + 1), qRgb(0, 0, 0));
}

} // namespace
