// Receiver settings: where the decoder listens (practice, a sound card input, a recording, or a decoder the
// user starts), and the tone to look near. Remembered in the settings file.
#pragma once

#include "receiver/CaptureDevices.h"
#include "receiver/ReceiverSettings.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QDialogButtonBox;

// The remembered settings; practice when none are stored or the stored ones are unusable.
ReceiverSettings StoredReceiverSettings();
void StoreReceiverSettings(const ReceiverSettings& settings);

class TReceiverSettingsForm : public QDialog {
    Q_OBJECT

public:
    // `devices` lists the capture devices each time the dialog opens (tests give a fixed list).
    explicit TReceiverSettingsForm(QWidget* parent = nullptr,
                                   std::function<std::vector<CaptureDevice>()> devices = ListCaptureDevices);

    // Fills the controls from the settings and lists the devices anew.
    void Load(const ReceiverSettings& settings);
    // The settings the controls show.
    ReceiverSettings Chosen() const;
    // OK: refuses a recording that is not there, with the reason; otherwise accepts.
    void OkButtonClick();

    QRadioButton* PracticeButton = nullptr;
    QRadioButton* SoundCardButton = nullptr;
    QRadioButton* RecordingButton = nullptr;
    QRadioButton* ExternalButton = nullptr;
    QComboBox* DeviceBox = nullptr;
    QLineEdit* RecordingEdit = nullptr;
    QSpinBox* ToneBox = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void EnableControls();

    std::function<std::vector<CaptureDevice>()> Devices;
};
