// View > Share with the class...: sharing starts only when asked, shows its address and QR code,
// follows the flight, and stopping ends the page.
#include "support/MainWindowFixture.h"

#include "ui/FormShare.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <httplib.h>

namespace {

class ShareWindowTest : public MainWindowFixture {};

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
    const httplib::Result page = client.Get(("/" + token + "/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    StartFlight(FlightConfigString, QStringLiteral("150"), PathInFolder(QStringLiteral("flight.txt")));
    Tick("/" + DataFrame + "/" + LowerPressureFrame + "/");
    share->FollowMainWindow();
    EXPECT_EQ(share->Feed().RowCount(TFlightSlot::Live), 2u);
    const httplib::Result data = client.Get(("/" + token + "/live/data.txt").c_str());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->status, 200);
    EXPECT_EQ(data->body.rfind("Ulvane data\t", 0), 0u);

    share->ShareButton->click();
    EXPECT_FALSE(share->Server().Running());
    EXPECT_TRUE(share->QrLabel->pixmap().isNull());
    EXPECT_FALSE(client.Get(("/" + token + "/").c_str()));
}

TEST(QrCodeTest, ImageHasQuietZoneAndModules) {
    const QImage image = QrCodeImage("http://192.168.1.20:8770/0123456789abcdef0123456789abcdef/", 3);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % 3, 0);
    // White quiet zone, black finder pattern in the top left corner.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(4 * 3 + 1, 4 * 3 + 1), qRgb(0, 0, 0));
}

} // namespace
