// The receiver in the windows: the strip, the waterfalls, the settings dialog, the practice decoder
// started, shown and started again after it was killed, and a radio's decoder seen in the receiver view.
#include "receiver/Receiver.h"
#include "support/EditColours.h"
#include "support/ScriptedDialogs.h"
#include "tests/decoder/TestSupport.h"
#include "ui/FormReceiver.h"
#include "ui/FormReceiverSettings.h"
#include "ui/ReceiverControl.h"
#include "ui/ReceiverStrip.h"
#include "ui/Waterfall.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>

namespace {

// A status as the decoder would send it while hearing a tone. The SNR and speed have more digits
// than the strip shows, so the tests see the rounding: 11.84 becomes 11.8 and 19.7 becomes 20. The
// tone must lie from 0 up to, but not including, 3000 Hz to fall inside the 256 bins.
DecoderStatus Heard(double toneHz) {
    DecoderStatus status;
    status.Signal = true;
    status.ToneHz = toneHz;
    status.SnrDb = 11.84;
    status.Wpm = 19.7;
    status.LevelDbfs = -12.0;
    status.SpectrumHighHz = 3000.0;
    status.SpectrumDb.assign(256, -95.0f);
    // One bin stands 65 dB above the flat floor. For 700 Hz it is 700 / 3000 * 256 = 59.7, cut to
    // bin 59.
    status.SpectrumDb[static_cast<std::size_t>(toneHz / 3000.0 * 256)] = -30.0f;
    status.Form = "4BR:_T_P_UVNNNF";
    return status;
}

// The same strip is fed a series of statuses, so each step also checks that nothing is left over
// from the one before, except the clip mark, which must linger.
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
    // The hold is counted in statuses, not clock time, as this loop takes far less than two
    // seconds. Nineteen clean statuses keep the mark and the twentieth removes it.
    for (int i = 0; i < 19; ++i)
        strip.Show(Heard(700.0));
    EXPECT_TRUE(strip.Meter->Clipping()) << "a clip stays marked for two seconds";
    strip.Show(Heard(700.0));
    EXPECT_FALSE(strip.Meter->Clipping());

    // A status without a signal and no status at all are different cases: the first says that
    // nothing is heard, the second shows only a dash.
    DecoderStatus quiet;
    strip.Show(quiet);
    EXPECT_EQ(strip.ToneLabel->text(), QStringLiteral("No signal"));
    EXPECT_EQ(strip.FormLamp->accessibleName(), QStringLiteral("Frame form unknown"));
    strip.Show(std::nullopt);
    EXPECT_EQ(strip.ToneLabel->text(), QStringLiteral("Tone -"));
}

// The widget is 512 pixels wide but its picture has 256 columns, one for each bin, so picture
// columns and click positions are on different scales.
TEST(Waterfall, DrawsTheToneAsABrightColumnAndAClickChoosesASignal) {
    TWaterfall waterfall;
    waterfall.resize(512, 316);
    for (int i = 0; i < 5; ++i)
        waterfall.AddRow(Heard(1000.0));
    const QImage& picture = waterfall.Picture();
    ASSERT_EQ(picture.width(), 256);
    // 1000 / 3000 * 256 = 85.3, so column 85, the same bin that Heard raises. Column 105 then
    // shows the floor for comparison.
    const int toneColumn = static_cast<int>(1000.0 / 3000.0 * 256);
    EXPECT_GT(qGray(picture.pixel(toneColumn, 0)), qGray(picture.pixel(toneColumn + 20, 0)) + 60);
    EXPECT_EQ(picture.pixel(toneColumn, 4), picture.pixel(toneColumn, 0)); // five rows scrolled down
    // The newest row is at the top. Five rows fill 0 to 4, so row 5 is still untouched background.
    EXPECT_NE(picture.pixel(toneColumn, 5), picture.pixel(toneColumn, 0));
    EXPECT_DOUBLE_EQ(waterfall.MarkedHz(), 1000.0);

    QSignalSpy chosen(&waterfall, &TWaterfall::ToneChosen);
    QTest::mouseClick(&waterfall, Qt::LeftButton, {}, QPoint(waterfall.XOf(1500.0), 100));
    ASSERT_EQ(chosen.count(), 1);
    // XOf gives a whole pixel, so the frequency can be off by up to one pixel's worth: 3000 / 512,
    // about 5.9 Hz.
    EXPECT_NEAR(chosen.at(0).at(0).toDouble(), 1500.0, 3000.0 / 512);
}

// A radio's status: the carrier 20 kHz above 403 MHz standing 60 dB out of a flat span.
DecoderStatus Radio(bool locked) {
    // The audio part stays filled in, as a radio's decoder also reports the tone it hears. Only
    // the lock flag depends on the argument; the peak is in the spectrum either way, so a test can
    // tell a lock from a mere peak.
    DecoderStatus status = Heard(1500.0);
    RadioStatus radio;
    radio.Locked = locked;
    // Offset, LowHz and HighHz are relative to the tuning, CarrierHz is absolute: 403000000 +
    // 20012.5 = 403020012.5. Change these together.
    radio.OffsetHz = 20012.5;
    radio.CarrierHz = 403020012.5;
    radio.TuningHz = 403e6;
    radio.SpanHz = 50000.0;
    radio.RateHz = 2048000.0;
    radio.GainDb = 29.7;
    radio.LowHz = -50000.0;
    radio.HighHz = 50000.0;
    radio.SpectrumDb.assign(512, -100.0f);
    radio.SpectrumDb[358] = -40.0f; // (20012.5 + 50000) / 100000 * 512
    radio.NoiseFloorDb = -100.0;
    status.Radio = radio;
    return status;
}

// The span view must take its mark from the lock, not from the brightest bin: the unlocked status
// has the same peak and still gives no mark or caption.
TEST(Waterfall, SpanMarksTheCarrierWithItsFrequencyAndIgnoresClicks) {
    TWaterfall span(nullptr, TWaterfall::Kind::Span);
    span.resize(512, 316);
    QSignalSpy chosen(&span, &TWaterfall::ToneChosen);
    span.AddSpan(*Radio(false).Radio);
    EXPECT_FALSE(span.Marked());
    EXPECT_EQ(span.MarkCaption(), QString());
    span.AddSpan(*Radio(true).Radio);
    EXPECT_TRUE(span.Marked());
    // Four decimals of a megahertz are steps of 100 Hz, so the 12.5 Hz disappear.
    EXPECT_EQ(span.MarkCaption(), QStringLiteral("403.0200 MHz"));
    // The widget is as wide as the spectrum has bins, 512, so the mark falls on the raised bin
    // 358. The middle pixel, 256, is the tuning itself, at offset zero.
    EXPECT_NEAR(span.XOf(span.MarkedHz()), 358, 1);
    EXPECT_NEAR(span.FrequencyAt(256), 0.0, 1.0);
    const QImage& picture = span.Picture();
    EXPECT_GT(qGray(picture.pixel(358, 0)), qGray(picture.pixel(300, 0)) + 60);
    QTest::mouseClick(&span, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(chosen.count(), 0) << "the decoder follows the carrier itself";
    // Painting the scale and the caption near either edge goes without fault.
    span.AddSpan([] {
        // A copy is needed, because the status returned by Radio is gone at the end of this
        // statement.
        RadioStatus edge = *Radio(true).Radio;
        // 10 Hz inside the upper limit puts the mark at 99990 / 100000 * 512 = 511.9, the last
        // pixel, where a caption has no room to its right.
        edge.OffsetHz = 49990.0;
        return edge;
    }());
    // grab renders the widget although it was never shown, which forces the painting code to run.
    // There is no value to compare; getting through is the test.
    span.grab();
}

TEST(ReceiverStrip, ShowsTheCarriersFrequencyOnlyWithARadio) {
    TReceiverStrip strip;
    strip.Show(Heard(700.0));
    // The strip itself is never shown, so isVisible would be false in every case. isHidden asks
    // about the label's own state instead.
    EXPECT_TRUE(strip.CarrierLabel->isHidden());
    strip.Show(Radio(false));
    EXPECT_FALSE(strip.CarrierLabel->isHidden());
    EXPECT_EQ(strip.CarrierLabel->text(), QStringLiteral("Searching the span"));
    strip.Show(Radio(true));
    EXPECT_EQ(strip.CarrierLabel->text(), QStringLiteral("403.0200 MHz"));
    strip.Show(std::nullopt);
    EXPECT_TRUE(strip.CarrierLabel->isHidden());
}

// The device list comes from a function passed in, so the test does not depend on the sound cards
// of the machine it runs on.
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
    // The box shows name and description together, but the choice must come back as the bare name.
    EXPECT_EQ(form.Chosen().Device, "null");
    EXPECT_EQ(form.Chosen().ToneHz, 800.0);

    form.DeviceBox->setEditText(QStringLiteral("hw:CARD=USB,DEV=0")); // not listed: taken as typed
    EXPECT_EQ(form.Chosen().Device, "hw:CARD=USB,DEV=0");
    form.PracticeButton->setChecked(true);
    EXPECT_EQ(form.Chosen().Source, ReceiverSource::Practice);
    EXPECT_FALSE(form.ToneBox->isEnabled());
}

// The refusal, the clearing of the mark and the storing are checked in one pass, because the
// corrected form supplies the settings that are stored.
TEST(ReceiverSettingsForm, RefusesARecordingThatIsNotThereAndRemembersTheChoice) {
    ScriptedDialogs dialogs;
    TReceiverSettingsForm form(nullptr, [] { return std::vector<CaptureDevice>{}; });
    form.RecordingButton->setChecked(true);
    form.RecordingEdit->setText(QStringLiteral("/nonexistent/flight.wav"));
    form.OkButtonClick();
    EXPECT_EQ(dialogs.Errors, QStringList{QStringLiteral("There is no file /nonexistent/flight.wav.")});
    EXPECT_EQ(EditBackground(*form.RecordingEdit), QColor(255, 0, 0));
    // A QDialog's result is Rejected from the start, so this shows that the refused OK did not
    // accept the dialog.
    EXPECT_EQ(form.result(), QDialog::Rejected);

    const QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("flight.wav"));
    // Opening for writing creates an empty file. That is enough here, since OK accepts it without
    // any audio in it.
    QFile(wav).open(QIODevice::WriteOnly);
    form.RecordingEdit->setText(wav);
    // Editing the path takes the red away at once, before OK is pressed again.
    EXPECT_EQ(EditBackground(*form.RecordingEdit), NormalBackground(*form.RecordingEdit));
    form.OkButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    StoreReceiverSettings(form.Chosen());
    EXPECT_EQ(StoredReceiverSettings().Source, ReceiverSource::Recording);
    EXPECT_EQ(StoredReceiverSettings().Recording, wav.toStdString());
    // Stored settings outlast this form, so the defaults go back for the tests that follow.
    StoreReceiverSettings(ReceiverSettings());
}

// The listing function counts its calls, so the test can tell when the form asks for radios as
// well as what it does with the answer.
TEST(ReceiverSettingsForm, RadioGivesItsSettingsBackAndListsDevicesOnlyWhenChosen) {
    int listings = 0;
    std::string problem;
    TReceiverSettingsForm form(
        nullptr, [] { return std::vector<CaptureDevice>{}; },
        [&](std::string& why) {
            ++listings;
            // problem is captured by reference: changing it later in the test changes what the
            // next listing reports.
            why = problem;
            return std::vector<RadioDevice>{{"driver=rtlsdr,serial=1", "Generic RTL2832U :: 1"}};
        });
    EXPECT_EQ(listings, 0) << "nobody waits for the decoder's listing before choosing the radio";
    ReceiverSettings settings;
    settings.Source = ReceiverSource::Radio;
    settings.Radio = {"driver=rtlsdr,serial=1", "", 403.02e6, 29.7, -1.5};
    form.Load(settings);
    EXPECT_EQ(listings, 1);
    EXPECT_TRUE(form.RadioButton->isChecked());
    EXPECT_TRUE(form.FrequencyEdit->isEnabled());
    EXPECT_FALSE(form.ToneBox->isEnabled());
    EXPECT_TRUE(form.RadioProblemLabel->isHidden());
    EXPECT_EQ(form.RadioDeviceBox->currentText(), QStringLiteral("Generic RTL2832U :: 1"));
    // The frequency is shown with a suffix and parsed back; 403.02M must return as exactly
    // 403.02e6, with no tolerance.
    EXPECT_EQ(form.FrequencyEdit->text(), QStringLiteral("403.02M"));
    const ReceiverSettings chosen = form.Chosen();
    EXPECT_EQ(chosen.Source, ReceiverSource::Radio);
    EXPECT_EQ(chosen.Radio.Device, "driver=rtlsdr,serial=1");
    EXPECT_EQ(chosen.Radio.FrequencyHz, 403.02e6);
    EXPECT_EQ(chosen.Radio.GainDb, 29.7);
    EXPECT_EQ(chosen.Radio.Ppm, -1.5);

    // Entry 0 comes ahead of the listed devices and means no particular one, hence the empty
    // device string.
    form.RadioDeviceBox->setCurrentIndex(0);
    EXPECT_EQ(form.Chosen().Radio.Device, "") << "the first device found";
    // The lowest value of the box stands for automatic gain. It comes back as no gain at all, not
    // as a number.
    form.GainBox->setValue(form.GainBox->minimum());
    EXPECT_EQ(form.GainBox->text(), QStringLiteral("automatic"));
    EXPECT_FALSE(form.Chosen().Radio.GainDb);

    problem = "the decoder could not list the SDR devices (an older caldrine-cw?)";
    form.FindRadios();
    // One more call, not several: changing the device and the gain above did not start a listing.
    // The device is still returned this time, so the label appears because of the problem text.
    EXPECT_EQ(listings, 2);
    EXPECT_FALSE(form.RadioProblemLabel->isHidden());
    EXPECT_EQ(form.RadioProblemLabel->text(), QString::fromStdString(problem));
}

// Each row names the edit that must turn red. The first two fail on the frequency; the third has a
// good one, so that the server is what gets refused.
TEST(ReceiverSettingsForm, RefusesAnUnreadableFrequencyOrServerAndRemembersTheRadio) {
    ScriptedDialogs dialogs;
    TReceiverSettingsForm form(
        nullptr, [] { return std::vector<CaptureDevice>{}; },
        [](std::string&) { return std::vector<RadioDevice>{}; });
    form.RadioButton->setChecked(true);
    EXPECT_FALSE(form.RadioProblemLabel->isHidden()) << "no device: the label says what to do";
    for (const auto& [frequency, server, edit, message] :
         std::vector<std::tuple<QString, QString, QLineEdit*, QString>>{
             {QString(), QString(), form.FrequencyEdit, QStringLiteral("Nothing is no frequency to tune to")},
             {QStringLiteral("403.5 MHz"), QString(), form.FrequencyEdit,
              QStringLiteral("\"403.5 MHz\" is no frequency")},
             {QStringLiteral("403.5M"), QStringLiteral("pi"), form.RtlTcpEdit,
              QStringLiteral("\"pi\" is no rtl_tcp server")},
         }) {
        dialogs.Errors.clear();
        // Both edits are set on every round, so no row inherits a value from the one before.
        form.FrequencyEdit->setText(frequency);
        form.RtlTcpEdit->setText(server);
        form.OkButtonClick();
        ASSERT_EQ(dialogs.Errors.size(), 1) << message.toStdString();
        // Just the beginning is compared, leaving the rest of the message free to change.
        EXPECT_TRUE(dialogs.Errors.at(0).startsWith(message)) << dialogs.Errors.at(0).toStdString();
        EXPECT_EQ(EditBackground(*edit), QColor(255, 0, 0));
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // A host with a port is accepted where the bare pi was not. The frequency 403.5M is still
    // there from the last row.
    form.RtlTcpEdit->setText(QStringLiteral("raspberrypi:1234"));
    form.OkButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The suffix is resolved to whole hertz, an unset gain becomes auto, and no device argument
    // appears because none was chosen. The vectors are compared in order.
    EXPECT_EQ(DecoderArguments(form.Chosen()),
              (std::vector<std::string>{"sdr", "--freq", "403500000", "--gain", "auto", "--rtl-tcp",
                                        "raspberrypi:1234"}));

    // Practice chosen later: the radio's settings are still there the next time.
    StoreReceiverSettings(form.Chosen());
    // Starting from the stored settings and changing the source alone mimics a later choice of
    // practice, which must not wipe the radio's part.
    ReceiverSettings practice = StoredReceiverSettings();
    practice.Source = ReceiverSource::Practice;
    StoreReceiverSettings(practice);
    const ReceiverSettings stored = StoredReceiverSettings();
    EXPECT_EQ(stored.Source, ReceiverSource::Practice);
    EXPECT_EQ(stored.Radio.RtlTcp, "raspberrypi:1234");
    EXPECT_EQ(stored.Radio.FrequencyHz, 403.5e6);
    StoreReceiverSettings(ReceiverSettings());
}

// The scripted answers are used up in order: the empty one is a cancelled dialog, the next a
// chosen file.
TEST(ReceiverSettingsForm, BrowseChoosesTheRecording) {
    ScriptedDialogs dialogs;
    TReceiverSettingsForm form(nullptr, [] { return std::vector<CaptureDevice>{}; });
    form.RecordingEdit->setText(QStringLiteral("/data/old.wav"));
    dialogs.ReadFileAnswers = {QString(), QStringLiteral("/data/flight.wav")};
    form.BrowseButton->click();
    EXPECT_EQ(form.RecordingEdit->text(), QStringLiteral("/data/old.wav")) << "cancelled";
    // A cancelled dialog must not switch the source either; a fresh form has practice selected.
    EXPECT_TRUE(form.PracticeButton->isChecked());
    form.BrowseButton->click();
    // Both dialogs opened at the path in the edit, which the cancelled one had left alone.
    EXPECT_EQ(dialogs.ReadFileStarts,
              (QStringList{QStringLiteral("/data/old.wav"), QStringLiteral("/data/old.wav")}));
    EXPECT_EQ(form.RecordingEdit->text(), QStringLiteral("/data/flight.wav"));
    EXPECT_TRUE(form.RecordingButton->isChecked());
}

// Polls the control as its timer would until the condition holds.
template <typename Condition>
bool TickUntil(TReceiverControl& control, Condition done, std::chrono::seconds limit) {
    // A steady clock keeps the limit right even if the system time is changed. The limit is
    // checked between rounds, so the last one may run slightly over.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        control.Tick();
        // Nothing else runs the event loop in these tests, so queued signals and repaints are
        // delivered here, before the condition is looked at.
        QApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The real decoder program runs here, so the test waits on conditions with generous limits instead
// of expecting results after a fixed number of ticks.
TEST(ReceiverControl, PracticeDecoderShowsInTheStripAndWaterfallAndComesBackAfterAKill) {
    const QTemporaryDir folder;
    const std::string socket = folder.filePath(QStringLiteral("decoder.sock")).toStdString();
    const TDecoderStarter saved = DecoderStarter();
    // The starter is shared by the whole program, so the old one is kept and put back at the end.
    // This one refers to the local socket path and must not be called once the test has ended.
    DecoderStarter() = [&] { return std::make_unique<Receiver>(socket, CALDRINE_CW_PATH); };
    StoreReceiverSettings(ReceiverSettings());
    {
        // The inner block destroys the control while its starter and the socket's folder still
        // exist.
        QWidget window;
        TReceiverControl control(&window);
        QSignalSpy messages(&control, &TReceiverControl::Message);
        ASSERT_TRUE(control.Start());
        control.ShowWindow();
        // The simulator keys its tone at 700 Hz and 12 dB; the first SNR estimates are rough.
        const auto heard = [&] {
            // Compared as text: readings such as 9.6 or 12.3 dB pass, while 8.4 means another
            // round of polling.
            return control.Strip()->ToneLabel->text() == QStringLiteral("Tone 700 Hz") &&
                   (control.Strip()->SnrLabel->text().startsWith(QStringLiteral("SNR 1")) ||
                    control.Strip()->SnrLabel->text().startsWith(QStringLiteral("SNR 9")));
        };
        ASSERT_TRUE(TickUntil(control, heard, std::chrono::seconds(20)))
            << control.Window()->Log->toPlainText().toStdString()
            << control.Strip()->SnrLabel->text().toStdString();
        EXPECT_NEAR(control.Window()->Waterfall->MarkedHz(), 700.0, 5.0);
        EXPECT_FALSE(control.Window()->Waterfall->Picture().isNull());

        // SIGKILL cannot be caught, so the decoder gets no chance to say goodbye and the control
        // has to notice the loss by itself.
        ASSERT_EQ(kill(control.Link()->DecoderPid(), SIGKILL), 0);
        // Two messages are expected, the stop and the restart, and their order is checked below.
        ASSERT_TRUE(TickUntil(
            control, [&] { return messages.count() >= 2; }, std::chrono::seconds(10)));
        EXPECT_TRUE(
            messages.at(0).at(0).toString().startsWith(QStringLiteral("The decoder stopped (signal")));
        EXPECT_EQ(messages.at(1).at(0).toString(), QStringLiteral("The decoder was started again."));
        // The message only says that a new process was started; this makes sure that it also
        // listens.
        EXPECT_TRUE(control.Link()->WaitUntilListening(std::chrono::seconds(5)));
    }
    DecoderStarter() = saved;
}

TEST(ReceiverControl, RadioDecoderShowsItsSpanAndTheCarrier) {
    TemporaryFolder folder;
    // Writes a one-minute recording to stand in for a radio. The carrier starts 9 kHz below the
    // tuning and drifts 3000 Hz over that minute.
    DecoderProcess writer({"simulate", "--iq", folder.File("sonde.cu8"), "--rate", "64k", "--minutes", "1",
                           "--snr", "6", "--offset", "-9000", "--drift", "3000", "--dc", "20", "--spur",
                           "12000,15"});
    // The recording has to be complete before the second decoder opens it.
    ASSERT_EQ(writer.Wait(std::chrono::seconds(60)), 0) << writer.ErrorOutput();
    const std::string socket = folder.File("decoder.sock");
    // The samples are raw and carry no header, so the rate given here must match the 64k they were
    // written with.
    DecoderProcess decoder({"iq", folder.File("sonde.cu8"), "--rate", "64k", "--freq", "403M", "--span",
                            "25k", "--realtime", "--socket", socket});
    // Reading this line blocks until the decoder has its socket, so the control cannot try to
    // connect too early.
    ASSERT_NE(decoder.ReadLine().find("listens on"), std::string::npos);
    const TDecoderStarter saved = DecoderStarter();
    DecoderStarter() = [&] { return std::make_unique<Receiver>(socket, CALDRINE_CW_PATH); };
    // With an external source the control joins the decoder already running on this socket.
    ReceiverSettings external;
    external.Source = ReceiverSource::External;
    StoreReceiverSettings(external);
    {
        QWidget window;
        TReceiverControl control(&window);
        ASSERT_TRUE(control.Start());
        control.ShowWindow();
        TReceiverForm& form = *control.Window();
        ASSERT_TRUE(TickUntil(
            control, [&] { return form.SpanWaterfall->Marked(); }, std::chrono::seconds(20)))
            << form.CarrierLabel->text().toStdString();
        EXPECT_TRUE(form.RadioPanel->isVisible());
        // Found 9 kHz below the tuning within seconds, having drifted up by 50 Hz a second.
        EXPECT_TRUE(form.SpanWaterfall->MarkCaption().startsWith(QStringLiteral("402.99")))
            << form.SpanWaterfall->MarkCaption().toStdString();
        EXPECT_TRUE(form.CarrierLabel->text().contains(QStringLiteral("tuned to 403.0000 MHz")))
            << form.CarrierLabel->text().toStdString();
        // 403 MHz less 9 kHz is 402.9910 MHz. Even 20 seconds of drift add only 1 kHz, giving
        // 402.9920, so the prefix holds for the whole wait.
        EXPECT_TRUE(control.Strip()->CarrierLabel->text().startsWith(QStringLiteral("402.99")));
        EXPECT_EQ(form.SpanWaterfall->Picture().width(), 512);
    }
    // Put back only after the block above has destroyed the control that was using the
    // replacement.
    DecoderStarter() = saved;
    StoreReceiverSettings(ReceiverSettings());
}

} // namespace
