// The receiver settings dialog and where its choice is kept.
#include "ui/FormReceiverSettings.h"

#include "ui/EditMarking.h"
#include "ui/EventHandler.h"
#include "ui/QtText.h"
#include "ui/Settings.h"
#include "ui/UserDialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString SourceKey = QStringLiteral("Receiver/Source");

} // namespace

ReceiverSettings StoredReceiverSettings() {
    const QString text = Settings::Store()->value(SourceKey).toString();
    return ParseReceiverSource(text.toStdString()).value_or(ReceiverSettings());
}

void StoreReceiverSettings(const ReceiverSettings& settings) {
    Settings::Store()->setValue(SourceKey, ToQString(ReceiverSourceText(settings)));
}

TReceiverSettingsForm::TReceiverSettingsForm(QWidget* parent,
                                             std::function<std::vector<CaptureDevice>()> devices)
    : QDialog(parent), Devices(std::move(devices)) {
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
    ExternalButton =
        new QRadioButton(QStringLiteral("A decoder I start &myself (caldrine-cw in a terminal)"), this);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {PracticeButton, SoundCardButton, RecordingButton, ExternalButton})
        group->addButton(button);
    layout->addWidget(PracticeButton);
    layout->addWidget(SoundCardButton);
    layout->addWidget(DeviceBox);
    layout->addWidget(RecordingButton);
    layout->addWidget(RecordingEdit);
    layout->addWidget(ExternalButton);

    auto* form = new QFormLayout;
    ToneBox = new QSpinBox(this);
    ToneBox->setRange(0, 4000);
    ToneBox->setSingleStep(10);
    ToneBox->setSuffix(QStringLiteral(" Hz"));
    ToneBox->setSpecialValueText(QStringLiteral("found between 300 and 2000 Hz"));
    ToneBox->setToolTip(QStringLiteral("Where the receiver puts the sonde's tone, if you know it"));
    form->addRow(QStringLiteral("&Tone:"), ToneBox);
    layout->addLayout(form);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);
    connect(Buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            Handler(this, &TReceiverSettingsForm::OkButtonClick));
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(group, &QButtonGroup::buttonToggled, this, Handler([this] { EnableControls(); }));
    connect(RecordingEdit, &QLineEdit::textChanged, this,
            Handler([this] { MarkEditValid(*RecordingEdit, QString()); }));
    Load(ReceiverSettings());
}

void TReceiverSettingsForm::Load(const ReceiverSettings& settings) {
    DeviceBox->clear();
    for (const CaptureDevice& device : Devices())
        DeviceBox->addItem(
            QStringLiteral("%1 - %2").arg(ToQString(device.Name), ToQString(device.Description)),
            ToQString(device.Name));
    const int known = DeviceBox->findData(ToQString(settings.Device));
    if (known >= 0)
        DeviceBox->setCurrentIndex(known);
    else
        DeviceBox->setEditText(ToQString(settings.Device));
    RecordingEdit->setText(ToQString(settings.Recording));
    ToneBox->setValue(static_cast<int>(settings.ToneHz));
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
    case ReceiverSource::External:
        ExternalButton->setChecked(true);
        break;
    }
    EnableControls();
}

ReceiverSettings TReceiverSettingsForm::Chosen() const {
    ReceiverSettings settings;
    if (SoundCardButton->isChecked())
        settings.Source = ReceiverSource::SoundCard;
    else if (RecordingButton->isChecked())
        settings.Source = ReceiverSource::Recording;
    else if (ExternalButton->isChecked())
        settings.Source = ReceiverSource::External;
    // A listed device by its name; a typed one as typed.
    const int index = DeviceBox->currentIndex();
    const bool listed = index >= 0 && DeviceBox->currentText() == DeviceBox->itemText(index);
    settings.Device =
        (listed ? DeviceBox->itemData(index).toString() : DeviceBox->currentText().trimmed()).toStdString();
    if (settings.Device.empty())
        settings.Device = "default";
    settings.Recording = RecordingEdit->text().trimmed().toStdString();
    settings.ToneHz = ToneBox->value();
    return settings;
}

void TReceiverSettingsForm::OkButtonClick() {
    if (RecordingButton->isChecked() && !QFileInfo(RecordingEdit->text().trimmed()).isFile()) {
        const QString message =
            RecordingEdit->text().trimmed().isEmpty()
                ? QStringLiteral("Type the name of the recording (a WAV file).")
                : QStringLiteral("There is no file %1.").arg(RecordingEdit->text().trimmed());
        MarkEditInvalid(*RecordingEdit, message);
        RecordingEdit->setFocus();
        UserDialogs().Error(this, message);
        return;
    }
    accept();
}

void TReceiverSettingsForm::EnableControls() {
    DeviceBox->setEnabled(SoundCardButton->isChecked());
    RecordingEdit->setEnabled(RecordingButton->isChecked());
    ToneBox->setEnabled(SoundCardButton->isChecked() || RecordingButton->isChecked());
}
