// The receiver settings dialog and where its choice is kept.
#include "ui/FormReceiverSettings.h"

#include "receiver/DecoderSupervisor.h"
#include "ui/EditMarking.h"
#include "ui/EventHandler.h"
#include "ui/QtText.h"
#include "ui/Settings.h"
#include "ui/UserDialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Lets the user choose where the decoder gets its signal and keeps that choice in the settings
// store. StoredReceiverSettings and StoreReceiverSettings translate between the store's text and
// ReceiverSettings; the dialog's Load puts such settings into the controls, and Chosen reads them
// back. Switching the source goes through EnableControls, which also fetches the list of SDR
// devices the first time the radio is wanted. OK checks only the fields of the selected source
// before it accepts.
const QString SourceKey = QStringLiteral("Receiver/Source");
// Holds the last radio with a frequency separately, so that its details outlive a change to
// another source, whose text replaces the one under SourceKey.
const QString RadioKey = QStringLiteral("Receiver/Radio");
// The gain box's lowest value stands for automatic gain.
constexpr double AutomaticGain = LowestGainDb - 1.0;

} // namespace

// Binds the device listing to the decoder program's path; a failure is reported through problem,
// which FindRadios shows in the dialog.
std::vector<RadioDevice> ListRadioDevicesOfDecoder(std::string& problem) {
    return ListRadioDevices(DecoderProgramPath(), problem);
}

ReceiverSettings StoredReceiverSettings() {
    const QString text = Settings::Store()->value(SourceKey).toString();
    // A missing or unreadable entry gives default settings instead of an error.
    ReceiverSettings settings = ParseReceiverSource(text.toStdString()).value_or(ReceiverSettings());
    // When the source is a radio, its details have just been parsed from SourceKey; for another
    // source they are fetched from RadioKey, so the dialog can still offer them.
    if (settings.Source != ReceiverSource::Radio) {
        const QString radio = Settings::Store()->value(RadioKey).toString();
        // Text that parses but describes another kind of source is ignored too.
        if (const auto stored = ParseReceiverSource(radio.toStdString());
            stored && stored->Source == ReceiverSource::Radio)
            settings.Radio = stored->Radio;
    }
    return settings;
}

void StoreReceiverSettings(const ReceiverSettings& settings) {
    Settings::Store()->setValue(SourceKey, ToQString(ReceiverSourceText(settings)));
    // Without a frequency the earlier entry stays: after a radio at 403.5M, saving Practice with
    // an empty frequency field still leaves 403.5M for the next opening.
    if (settings.Radio.FrequencyHz > 0.0)
        Settings::Store()->setValue(RadioKey, ToQString(RadioSourceText(settings.Radio)));
}

TReceiverSettingsForm::TReceiverSettingsForm(QWidget* parent,
                                             std::function<std::vector<CaptureDevice>()> devices,
                                             RadioLister radios)
    : QDialog(parent), Devices(std::move(devices)), Radios(std::move(radios)) {
    setWindowTitle(QStringLiteral("Receiver Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Where does the sonde's Morse come from?"), this));
    PracticeButton =
        new QRadioButton(QStringLiteral("&Practice: a simulated sonde, no receiver needed"), this);
    SoundCardButton = new QRadioButton(QStringLiteral("The receiver on a &sound card input:"), this);
    DeviceBox = new QComboBox(this);
    DeviceBox->setEditable(true);
    DeviceBox->setAccessibleName(QStringLiteral("Capture device"));
    RecordingButton = new QRadioButton(QStringLiteral("A &recording (WAV file):"), this);
    RecordingEdit = new QLineEdit(this);
    RecordingEdit->setAccessibleName(QStringLiteral("Recording file"));
    RecordingEdit->setPlaceholderText(QStringLiteral("/home/me/flight.wav"));
    BrowseButton = new QPushButton(QStringLiteral("&Browse..."), this);
    BrowseButton->setToolTip(QStringLiteral("Choose the recording in a file dialog"));
    RadioButton =
        new QRadioButton(QStringLiteral("An SDR &dongle (RTL-SDR or another SoapySDR device):"), this);
    ExternalButton =
        new QRadioButton(QStringLiteral("A decoder I start &myself (caldrine-cw in a terminal)"), this);
    // The group offers one buttonToggled signal for all five buttons, which drives EnableControls.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button :
         {PracticeButton, SoundCardButton, RecordingButton, RadioButton, ExternalButton})
        group->addButton(button);
    layout->addWidget(PracticeButton);
    layout->addWidget(SoundCardButton);
    layout->addWidget(DeviceBox);
    layout->addWidget(RecordingButton);
    auto* recording = new QHBoxLayout;
    recording->addWidget(RecordingEdit, 1);
    recording->addWidget(BrowseButton);
    layout->addLayout(recording);
    layout->addWidget(RadioButton);
    // Creates the radio controls as well as their layout, so it has to run before the connections
    // and the Load call below, which use them.
    layout->addLayout(RadioLayout());
    layout->addWidget(ExternalButton);

    auto* form = new QFormLayout;
    ToneBox = new QSpinBox(this);
    // Zero is the box's minimum, where Qt shows the special text instead of a number; it stands
    // for a tone that is to be found.
    ToneBox->setRange(0, 4000);
    ToneBox->setSingleStep(10);
    ToneBox->setSuffix(QStringLiteral(" Hz"));
    ToneBox->setSpecialValueText(QStringLiteral("found between 300 and 2000 Hz"));
    ToneBox->setToolTip(QStringLiteral("Where the receiver puts the sonde's tone, if you know it"));
    form->addRow(QStringLiteral("&Tone:"), ToneBox);
    layout->addLayout(form);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);
    // The button's click is connected instead of the box's accepted signal, so that OkButtonClick
    // can refuse bad input; it calls accept itself.
    connect(Buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            Handler(this, &TReceiverSettingsForm::OkButtonClick));
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A change of source toggles two buttons, one off and one on, so EnableControls runs twice; it
    // has to stay harmless when repeated.
    connect(group, &QButtonGroup::buttonToggled, this, Handler([this] { EnableControls(); }));
    // Any edit removes the mark that Refuse put on the field.
    connect(RecordingEdit, &QLineEdit::textChanged, this,
            Handler([this] { MarkEditValid(*RecordingEdit, QString()); }));
    connect(BrowseButton, &QPushButton::clicked, this,
            Handler(this, &TReceiverSettingsForm::BrowseButtonClick));
    connect(FindRadiosButton, &QPushButton::clicked, this, Handler(this, &TReceiverSettingsForm::FindRadios));
    for (QLineEdit* edit : {FrequencyEdit, RtlTcpEdit})
        connect(edit, &QLineEdit::textChanged, this, Handler([edit] { MarkEditValid(*edit, QString()); }));
    // Leaves the controls in a consistent state from the start; the settings to edit are given by
    // a later call to Load.
    Load(ReceiverSettings());
}

QFormLayout* TReceiverSettingsForm::RadioLayout() {
    auto* form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 0);
    RadioDeviceBox = new QComboBox(this);
    RadioDeviceBox->setEditable(true);
    RadioDeviceBox->setAccessibleName(QStringLiteral("SDR device"));
    RadioDeviceBox->setToolTip(QStringLiteral("A device SoapySDR finds, or its arguments typed, such as "
                                              "driver=rtlsdr,serial=00000001"));
    FindRadiosButton = new QPushButton(QStringLiteral("&Find devices"), this);
    FindRadiosButton->setToolTip(QStringLiteral("List the SDR devices again, after plugging one in"));
    auto* device = new QHBoxLayout;
    device->addWidget(RadioDeviceBox, 1);
    device->addWidget(FindRadiosButton);
    form->addRow(QStringLiteral("Dev&ice:"), device);
    RadioProblemLabel = new QLabel(this);
    RadioProblemLabel->setWordWrap(true);
    // Stays hidden until FindRadios has a problem or an empty result to explain.
    RadioProblemLabel->hide();
    form->addRow(RadioProblemLabel);
    RtlTcpEdit = new QLineEdit(this);
    RtlTcpEdit->setPlaceholderText(QStringLiteral("HOST:PORT, instead of a device here"));
    RtlTcpEdit->setToolTip(
        QStringLiteral("A dongle on another computer that runs rtl_tcp, such as raspberrypi:1234"));
    form->addRow(QStringLiteral("or an rtl_tcp ser&ver:"), RtlTcpEdit);
    FrequencyEdit = new QLineEdit(this);
    FrequencyEdit->setPlaceholderText(QStringLiteral("403.5M"));
    FrequencyEdit->setToolTip(
        QStringLiteral("The sonde's frequency in hertz, with k or M; the sonde is found "
                       "within 50 kHz of it"));
    form->addRow(QStringLiteral("Fre&quency:"), FrequencyEdit);
    GainBox = new QDoubleSpinBox(this);
    // The minimum lies one dB below the lowest real gain and is displayed as "automatic";
    // ChosenRadio turns it back into a missing gain.
    GainBox->setRange(AutomaticGain, HighestGainDb);
    GainBox->setDecimals(1);
    GainBox->setSuffix(QStringLiteral(" dB"));
    GainBox->setSpecialValueText(QStringLiteral("automatic"));
    form->addRow(QStringLiteral("&Gain:"), GainBox);
    PpmBox = new QDoubleSpinBox(this);
    PpmBox->setRange(-LargestPpm, LargestPpm);
    PpmBox->setDecimals(1);
    PpmBox->setSuffix(QStringLiteral(" ppm"));
    PpmBox->setToolTip(QStringLiteral("The dongle's frequency error, if you know it"));
    form->addRow(QStringLiteral("Frequency &error:"), PpmBox);
    return form;
}

// Fills all fields first and checks the source button last. Checking the radio button can start
// FindRadios through EnableControls, and that reads the radio device already placed in the box.
void TReceiverSettingsForm::Load(const ReceiverSettings& settings) {
    DeviceBox->clear();
    for (const CaptureDevice& device : Devices())
        DeviceBox->addItem(
            QStringLiteral("%1 - %2").arg(ToQString(device.Name), ToQString(device.Description)),
            ToQString(device.Name));
    // findData gives -1 for a device that is not listed now, such as one unplugged; its name is
    // then shown as typed text, so it is not lost.
    const int known = DeviceBox->findData(ToQString(settings.Device));
    if (known >= 0)
        DeviceBox->setCurrentIndex(known);
    else
        DeviceBox->setEditText(ToQString(settings.Device));
    RecordingEdit->setText(ToQString(settings.Recording));
    ToneBox->setValue(static_cast<int>(settings.ToneHz));
    const RadioSettings& radio = settings.Radio;
    // Remembered for ChosenRadio, which falls back on it while the device list has not been
    // fetched.
    ShownRadioDevice = radio.Device;
    RadioDeviceBox->setEditText(ToQString(radio.Device));
    RtlTcpEdit->setText(ToQString(radio.RtlTcp));
    // No frequency is shown as an empty field with its placeholder, not as 0.
    FrequencyEdit->setText(radio.FrequencyHz > 0.0 ? ToQString(RadioFrequencyText(radio.FrequencyHz))
                                                   : QString());
    GainBox->setValue(radio.GainDb.value_or(AutomaticGain));
    PpmBox->setValue(radio.Ppm);
    switch (settings.Source) {
    case ReceiverSource::Practice:
        PracticeButton->setChecked(true);
        break;
    case ReceiverSource::SoundCard:
        SoundCardButton->setChecked(true);
        break;
    case ReceiverSource::Recording:
        RecordingButton->setChecked(true);
        break;
    case ReceiverSource::Radio:
        RadioButton->setChecked(true);
        break;
    case ReceiverSource::External:
        ExternalButton->setChecked(true);
        break;
    }
    // Needed although checking a button triggers it too: when the right button was already
    // checked, setChecked emits nothing.
    EnableControls();
}

void TReceiverSettingsForm::FindRadios() {
    // Read before the box is cleared, which would erase it.
    const std::string typed = ChosenRadio().Device;
    std::string problem;
    const std::vector<RadioDevice> devices = Radios(problem);
    // Set even when the listing failed, so EnableControls does not ask again at each change of
    // source; the Find devices button still does.
    RadiosListed = true;
    RadioDeviceBox->clear();
    // Its data is an empty string, so choosing it yields an empty Device. An empty device found in
    // the box before the listing selects this entry again.
    RadioDeviceBox->addItem(QStringLiteral("The first device found"), QString());
    for (const RadioDevice& device : devices)
        RadioDeviceBox->addItem(ToQString(device.Label), ToQString(device.Arguments));
    // The previous choice is looked up by its arguments, not its label; if it is gone from the
    // list, the arguments remain as typed text.
    const int known = RadioDeviceBox->findData(ToQString(typed));
    if (known >= 0)
        RadioDeviceBox->setCurrentIndex(known);
    else
        RadioDeviceBox->setEditText(ToQString(typed));
    if (!problem.empty())
        RadioProblemLabel->setText(ToQString(problem));
    else if (devices.empty())
        RadioProblemLabel->setText(QStringLiteral("No SDR device found: plug the dongle in and press Find "
                                                  "devices, or give an rtl_tcp server. Each kind of dongle "
                                                  "needs its SoapySDR module (soapysdr-module-all)."));
    // A later listing that finds devices without a problem hides the old message again.
    RadioProblemLabel->setVisible(!problem.empty() || devices.empty());
}

RadioSettings TReceiverSettingsForm::ChosenRadio() const {
    RadioSettings radio;
    const int index = RadioDeviceBox->currentIndex();
    // The index alone is not enough, because an editable box keeps its index while the user types.
    // With entry 1 selected and "driver=rtlsdr" typed over it, the texts differ and the typed one
    // is taken.
    const bool listed = index >= 0 && RadioDeviceBox->currentText() == RadioDeviceBox->itemText(index);
    radio.Device =
        (listed ? RadioDeviceBox->itemData(index).toString() : RadioDeviceBox->currentText().trimmed())
            .toStdString();
    // Before the list is fetched, an empty box is not yet a choice of the first device, so the
    // loaded device is kept. Afterwards empty is a real choice.
    if (!RadiosListed && radio.Device.empty())
        radio.Device = ShownRadioDevice;
    radio.RtlTcp = RtlTcpEdit->text().trimmed().toStdString();
    // Text that is no frequency becomes 0, which StoreReceiverSettings takes as no radio worth
    // keeping. OkButtonClick refuses it beforehand when the radio is the source.
    radio.FrequencyHz = ParseRadioFrequency(FrequencyEdit->text().trimmed().toStdString()).value_or(0.0);
    // At the minimum, GainDb stays unset, which means automatic gain.
    if (GainBox->value() > AutomaticGain)
        radio.GainDb = GainBox->value();
    radio.Ppm = PpmBox->value();
    return radio;
}

ReceiverSettings TReceiverSettingsForm::Chosen() const {
    // Practice has no branch below: with none of the other buttons checked, the default Source
    // stays.
    ReceiverSettings settings;
    if (SoundCardButton->isChecked())
        settings.Source = ReceiverSource::SoundCard;
    else if (RecordingButton->isChecked())
        settings.Source = ReceiverSource::Recording;
    else if (RadioButton->isChecked())
        settings.Source = ReceiverSource::Radio;
    else if (ExternalButton->isChecked())
        settings.Source = ReceiverSource::External;
    // A listed device by its name; a typed one as typed.
    const int index = DeviceBox->currentIndex();
    // The same test as in ChosenRadio: the entry counts only while its label is unchanged, because
    // the label joins name and description and is no device name itself.
    const bool listed = index >= 0 && DeviceBox->currentText() == DeviceBox->itemText(index);
    settings.Device =
        (listed ? DeviceBox->itemData(index).toString() : DeviceBox->currentText().trimmed()).toStdString();
    // An emptied box falls back on the device named "default", so Device is never empty here.
    if (settings.Device.empty())
        settings.Device = "default";
    settings.Recording = RecordingEdit->text().trimmed().toStdString();
    settings.ToneHz = ToneBox->value();
    // Collected whatever the source is, so that radio details survive a switch to another source.
    settings.Radio = ChosenRadio();
    return settings;
}

// Marks the field, moves the focus to it and shows the same message in an error dialog. It does
// not close the settings, so the caller has only to return without accepting.
bool TReceiverSettingsForm::Refuse(QLineEdit& edit, const QString& message) {
    MarkEditInvalid(edit, message);
    edit.setFocus();
    UserDialogs().Error(this, message);
    return false;
}

void TReceiverSettingsForm::OkButtonClick() {
    // Only the checked source is examined, so a stale file name does not block another choice. A
    // directory is refused too, since isFile is false for it.
    if (RecordingButton->isChecked() && !QFileInfo(RecordingEdit->text().trimmed()).isFile()) {
        Refuse(*RecordingEdit,
               RecordingEdit->text().trimmed().isEmpty()
                   ? QStringLiteral("Type the name of the recording (a WAV file).")
                   : QStringLiteral("There is no file %1.").arg(RecordingEdit->text().trimmed()));
        return;
    }
    if (RadioButton->isChecked()) {
        const QString frequency = FrequencyEdit->text().trimmed();
        if (!ParseRadioFrequency(frequency.toStdString())) {
            Refuse(*FrequencyEdit,
                   QStringLiteral(
                       "%1 is no frequency to tune to: type the sonde's frequency in hertz, with k or "
                       "M, such as 403.5M (from 100 kHz to 10 GHz).")
                       .arg(frequency.isEmpty() ? QStringLiteral("Nothing")
                                                : QStringLiteral("\"%1\"").arg(frequency)));
            return;
        }
        const QString server = RtlTcpEdit->text().trimmed();
        // An empty server is fine, because the device box is used then; only text that is not a
        // host and port is refused.
        if (!server.isEmpty() && !IsHostAndPort(server.toStdString())) {
            Refuse(*RtlTcpEdit, QStringLiteral("\"%1\" is no rtl_tcp server: type its host and port, such as "
                                               "raspberrypi:1234 or [::1]:1234.")
                                    .arg(server));
            return;
        }
    }
    // Reached only when the checks for the selected source have passed; Chosen then reads the
    // values from the controls.
    accept();
}

void TReceiverSettingsForm::BrowseButtonClick() {
    const QString chosen =
        UserDialogs().ChooseFileToRead(this, QStringLiteral("Recording"), RecordingEdit->text().trimmed(),
                                       QStringLiteral("WAV recordings (*.wav *.WAV)"));
    // An empty name means the file dialog was cancelled, and both the field and the source stay as
    // they were.
    if (chosen.isEmpty())
        return;
    RecordingEdit->setText(chosen);
    // Browse is not disabled with the other controls, so it can be pressed under any source;
    // picking a file then selects the recording and, through the toggle, enables its field.
    RecordingButton->setChecked(true);
}

void TReceiverSettingsForm::EnableControls() {
    DeviceBox->setEnabled(SoundCardButton->isChecked());
    RecordingEdit->setEnabled(RecordingButton->isChecked());
    const bool radio = RadioButton->isChecked();
    // The list's type is spelled out because the controls have different pointer types, from which
    // the compiler could not deduce one.
    for (QWidget* control : std::initializer_list<QWidget*>{RadioDeviceBox, FindRadiosButton, RtlTcpEdit,
                                                            FrequencyEdit, GainBox, PpmBox})
        control->setEnabled(radio);
    // Asking the decoder takes a moment: only once the radio is wanted.
    if (radio && !RadiosListed)
        FindRadios();
    // The tone applies to audio from a sound card or a recording; its value is kept, though not
    // editable, under the other sources.
    ToneBox->setEnabled(SoundCardButton->isChecked() || RecordingButton->isChecked());
}
