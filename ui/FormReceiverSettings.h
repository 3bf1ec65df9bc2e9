// Receiver settings: where the decoder listens (practice, a sound card input, a recording, an SDR dongle, or
// a decoder the user starts), and the tone to look near. Remembered in the settings file.
#pragma once

#include "receiver/CaptureDevices.h"
#include "receiver/RadioDevices.h"
#include "receiver/ReceiverSettings.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QDialogButtonBox;
class QFormLayout;

// The SDR devices as the decoder program beside this one lists them; empty with the reason in `problem`.
std::vector<RadioDevice> ListRadioDevicesOfDecoder(std::string& problem);

// The remembered settings; practice when none are stored or the stored ones are unusable. The radio's
// settings are remembered also while another source is chosen.
ReceiverSettings StoredReceiverSettings();
void StoreReceiverSettings(const ReceiverSettings& settings);

class TReceiverSettingsForm : public QDialog {
    Q_OBJECT

public:
    using RadioLister = std::function<std::vector<RadioDevice>(std::string& problem)>;
    // `devices` lists the capture devices each time the dialog opens; `radios` the SDR devices when the
    // SDR is first chosen in it, or asked for again (tests give fixed lists).
    explicit TReceiverSettingsForm(QWidget* parent = nullptr,
                                   std::function<std::vector<CaptureDevice>()> devices = ListCaptureDevices,
                                   RadioLister radios = ListRadioDevicesOfDecoder);

    // Fills the controls from the settings and lists the devices anew.
    void Load(const ReceiverSettings& settings);
    // The settings the controls show.
    ReceiverSettings Chosen() const;
    // OK: refuses a recording that is not there, or a radio's frequency or server it cannot read, with the
    // reason; otherwise accepts.
    void OkButtonClick();
    // Browse...: the recording chosen in a file dialog.
    void BrowseButtonClick();
    // Lists the SDR devices anew, keeping the one chosen.
    void FindRadios();

    QRadioButton* PracticeButton = nullptr;
    QRadioButton* SoundCardButton = nullptr;
    QRadioButton* RecordingButton = nullptr;
    QRadioButton* ExternalButton = nullptr;
    QComboBox* DeviceBox = nullptr;
    QLineEdit* RecordingEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QRadioButton* RadioButton = nullptr;
    QComboBox* RadioDeviceBox = nullptr;
    QPushButton* FindRadiosButton = nullptr;
    QLabel* RadioProblemLabel = nullptr;
    QLineEdit* RtlTcpEdit = nullptr;
    QLineEdit* FrequencyEdit = nullptr;
    QDoubleSpinBox* GainBox = nullptr;
    QDoubleSpinBox* PpmBox = nullptr;
    QSpinBox* ToneBox = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    QFormLayout* RadioLayout();
    void EnableControls();
    RadioSettings ChosenRadio() const;
    bool Refuse(QLineEdit& edit, const QString& message);

    std::function<std::vector<CaptureDevice>()> Devices;
    RadioLister Radios;
    bool RadiosListed = false;
    std::string ShownRadioDevice; // the device to choose once the list is there
};
