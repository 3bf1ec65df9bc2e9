// The flight configuration dialog.
#pragma once

#include "codec/UlvaneEdu.h"
#include "ui/ConfigurationDialog.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAutoConfigureForm;
class TGlyphButton;
class TManualConfigureForm;

class TConfigureFlightForm : public TConfigurationDialog {
    Q_OBJECT

public:
    explicit TConfigureFlightForm(QWidget* parent = nullptr);

    // The two dialogs that Automatic and Manual open; their outcome events are wired to this dialog
    // here, once for the whole run.
    void SetSubDialogs(TAutoConfigureForm& automatic, TManualConfigureForm& manual);

    double LaunchElevation = 0;
    // The capture begins after the launch: altitudes start from the first pressure, not the elevation.
    bool AlreadyFlying = false;
    std::function<void()> OnAccept, OnCancel;
    TUlvaneResult Config;

    QLabel* Label1;
    QLabel* UlvaneConfigLabel;
    QPushButton* AutomaticButton;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* ManualButton;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label7;
    QLineEdit* ElevationEdit;
    QLabel* Label6;
    QLabel* Label9;
    QCheckBox* AlreadyFlyingBox;
    TGlyphButton* OkButton;
    TGlyphButton* CancelButton;

    void FormCreate();
    void FormShow() override;
    void AutomaticButtonClick();
    void ManualButtonClick();
    void OkButtonClick();
    void CancelButtonClick();
    // The red mark of a rejected elevation goes as soon as the text is a valid one.
    void ElevationEditChange();

    void HandleAutoConfigurationSuccess();
    void HandleManualConfigurationSuccess();
    void HandleConfigurationFailure();

private:
    void CreateControls();
    void ShowElevationError(const QString& message);
    void TakeInput();
    void ShowConfig();
    void FocusElevation();

    TAutoConfigureForm* AutoConfigure = nullptr;
    TManualConfigureForm* ManualConfigure = nullptr;
};
