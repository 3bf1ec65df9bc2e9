// The receiver in the windows: the strip, the waterfall, the settings dialog, and the practice decoder
// started, shown and started again after it was killed.
#include "receiver/Receiver.h"
#include "support/EditColours.h"
#include "support/ScriptedDialogs.h"
#include "ui/FormReceiver.h"
#include "ui/FormReceiverSettings.h"
#include "ui/ReceiverControl.h"
#include "ui/ReceiverStrip.h"
#include "ui/Waterfall.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

DecoderStatus Heard(double toneHz) {
    DecoderStatus status;
    status.Signal = true;
    status.ToneHz = toneHz;
    status.SnrDb = 11.84;
    status.Wpm = 19.7;
    status.LevelDbfs = -12.0;
    status.SpectrumHighHz = 3000.0;
    status.SpectrumDb.assign(256, -95.0f);
    status.SpectrumDb[static_cast<std::size_t>(toneHz / 3000.0 * 256)] = -30.0f;
    status.Form = "4BR:_T_P_UVNNNF";
    return status;
}

TEST(ReceiverStrip, ShowsToneSnrSpeedFormAndHoldsAClipMark) {
    TReceiverStrip strip;
    strip.Show(Heard(700.0));
    EXPECT_EQ(strip.ToneLabel->text(), QStringLiteral("Tone 700 Hz"));
    EXPECT_EQ(strip.SnrLabel->text(), QStringLiteral("SNR 11.8 dB"));
    EXPECT_EQ(strip.WpmLabel->text(), QStringLiteral("20 WPM"));
    EXPECT_EQ(strip.FormLamp->accessibleName(), QStringLiteral("Frame form known"));
    EXPECT_FALSE(strip.Meter->Clipping());

    DecoderStatus clipped = Heard(700.0);
    clipped.Clipped = 3;
    strip.Show(clipped);
    EXPECT_TRUE(strip.Meter->Clipping());
    for (int i = 0; i < 19; ++i)
        strip.Show(Heard(700.0));
    EXPECT_TRUE(strip.Meter->Clipping()) << "a clip stays marked for two seconds";
    strip.Show(Heard(700.0));
    EXPECT_FALSE(strip.Meter->Clipping());

    DecoderStatus quiet;
    strip.Show(quiet);
    EXPECT_EQ(strip.ToneLabel->text(), QStringLiteral("No signal"));
    EXPECT_EQ(strip.FormLamp->accessibleName(), QStringLiteral("Frame form unknown"));
    strip.Show(std::nullopt);
    EXPECT_EQ(strip.ToneLabel->text(), QStringLiteral("Tone -"));
}

TEST(Waterfall, DrawsTheToneAsABrightColumnAndAClickChoosesASignal) {
    TWaterfall waterfall;
    waterfall.resize(512, 316);
    for (int i = 0; i < 5; ++i)
        waterfall.AddRow(Heard(1000.0));
    const QImage& picture = waterfall.Picture();
    ASSERT_EQ(picture.width(), 256);
    const int toneColumn = static_cast<int>(1000.0 / 3000.0 * 256);
    EXPECT_GT(qGray(picture.pixel(toneColumn, 0)), qGray(picture.pixel(toneColumn + 20, 0)) + 60);
    EXPECT_EQ(picture.pixel(toneColumn, 4), picture.pixel(toneColumn, 0)); // five rows scrolled down
    EXPECT_NE(picture.pixel(toneColumn, 5), picture.pixel(toneColumn, 0));
    EXPECT_DOUBLE_EQ(waterfall.MarkedToneHz(), 1000.0);

    QSignalSpy chosen(&waterfall, &TWaterfall::ToneChosen);
    QTest::mouseClick(&waterfall, Qt::LeftButton, {}, QPoint(waterfall.XOf(1500.0), 100));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_NEAR(chosen.at(0).at(0).toDouble(), 1500.0, 3000.0 / 512);
}

TEST(ReceiverSettingsForm, OffersTheListedDevicesAndGivesTheChoiceBack) {
    TReceiverSettingsForm form(nullptr, [] {
        return std::vector<CaptureDevice>{{"default", "Default ALSA device"},
                                          {"null", "Discard all samples"}};
    });
    ReceiverSettings settings;
    settings.Source = ReceiverSource::SoundCard;
    settings.Device = "null";
    settings.ToneHz = 800;
    form.Load(settings);
    EXPECT_TRUE(form.SoundCardButton->isChecked());
    EXPECT_TRUE(form.DeviceBox->isEnabled());
    EXPECT_FALSE(form.RecordingEdit->isEnabled());
    EXPECT_EQ(form.DeviceBox->count(), 2);
    EXPECT_EQ(form.DeviceBox->currentText(), QStringLiteral("null - Discard all samples"));
    EXPECT_EQ(form.Chosen().Device, "null");
    EXPECT_EQ(form.Chosen().ToneHz, 800.0);

    form.DeviceBox->setEditText(QStringLiteral("hw:CARD=USB,DEV=0")); // not listed: taken as typed
    EXPECT_EQ(form.Chosen().Device, "hw:CARD=USB,DEV=0");
    form.PracticeButton->setChecked(true);
    EXPECT_EQ(form.Chosen().Source, ReceiverSource::Practice);
    EXPECT_FALSE(form.ToneBox->isEnabled());
}

TEST(ReceiverSettingsForm, RefusesARecordingThatIsNotThereAndRemembersTheChoice) {
    ScriptedDialogs dialogs;
    TReceiverSettingsForm form(nullptr, [] { return std::vector<CaptureDevice>{}; });
    form.RecordingButton->setChecked(true);
    form.RecordingEdit->setText(QStringLiteral("/nonexistent/flight.wav"));
    form.OkButtonClick();
    EXPECT_EQ(dialogs.Errors, QStringList{QStringLiteral("There is no file /nonexistent/flight.wav.")});
    EXPECT_EQ(EditBackground(*form.RecordingEdit), QColor(255, 0, 0));
    EXPECT_EQ(form.result(), QDialog::Rejected);

    const QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("flight.wav"));
    QFile(wav).open(QIODevice::WriteOnly);
    form.RecordingEdit->setText(wav);
    EXPECT_EQ(EditBackground(*form.RecordingEdit), NormalBackground(*form.RecordingEdit));
    form.OkButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    StoreReceiverSettings(form.Chosen());
    EXPECT_EQ(StoredReceiverSettings().Source, ReceiverSource::Recording);
    EXPECT_EQ(StoredReceiverSettings().Recording, wav.toStdString());
    StoreReceiverSettings(ReceiverSettings());
}

// Polls the control as its timer would until the condition holds.
template <typename Condition>
bool TickUntil(TReceiverControl& control, Condition done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        control.Tick();
        QApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ReceiverControl, PracticeDecoderShowsInTheStripAndWaterfallAndComesBackAfterAKill) {
    const QTemporaryDir folder;
    const std::string socket = folder.filePath(QStringLiteral("decoder.sock")).toStdString();
    const TDecoderStarter saved = DecoderStarter();
    DecoderStarter() = [&] { return std::make_unique<Receiver>(socket, CALDRINE_CW_PATH); };
    StoreReceiverSettings(ReceiverSettings());
    {
        QWidget window;
        TReceiverControl control(&window);
        QSignalSpy messages(&control, &TReceiverControl::Message);
        ASSERT_TRUE(control.Start());
        control.ShowWindow();
        // The simulator keys its tone at 700 Hz and 12 dB; the first SNR estimates are rough.
        const auto heard = [&] {
            return control.Strip()->ToneLabel->text() == QStringLiteral("Tone 700 Hz") &&
                   (control.Strip()->SnrLabel->text().startsWith(QStringLiteral("SNR 1")) ||
                    control.Strip()->SnrLabel->text().startsWith(QStringLiteral("SNR 9")));
        };
        ASSERT_TRUE(TickUntil(control, heard, std::chrono::seconds(20)))
            << control.Window()->Log->toPlainText().toStdString()
            << control.Strip()->SnrLabel->text().toStdString();
        EXPECT_NEAR(control.Window()->Waterfall->MarkedToneHz(), 700.0, 5.0);
        EXPECT_FALSE(control.Window()->Waterfall->Picture().isNull());

        ASSERT_EQ(kill(control.Link()->DecoderPid(), SIGKILL), 0);
        ASSERT_TRUE(TickUntil(
            control, [&] { return messages.count() >= 2; }, std::chrono::seconds(10)));
        EXPECT_TRUE(
            messages.at(0).at(0).toString().startsWith(QStringLiteral("The decoder stopped (signal")));
        EXPECT_EQ(messages.at(1).at(0).toString(), QStringLiteral("The decoder was started again."));
        EXPECT_TRUE(control.Link()->WaitUntilListening(std::chrono::seconds(5)));
    }
    DecoderStarter() = saved;
}

} // namespace
