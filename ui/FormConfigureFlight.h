// The flight configuration dialog, and the frame that the three configuration dialogs share.
#pragma once

#include "codec/UlvaneEdu.h"

#include <QFont>
#include <QWidget>
#include <functional>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class TGlyphButton;

// The font every dialog asks for, at a character height in pixels (8 pt is 11 px).
QFont DialogFont(int pixelHeight);

// What the configuration dialogs have in common: the window font, centring on the main window and
// FormShow at every show, Enter pressing the default button and Escape the cancel button, and a
// close request from the window manager acting as Cancel (ignored while another dialog has the input).
class TConfigurationDialog : public QWidget {
public:
    explicit TConfigurationDialog(QWidget* parent, Qt::WindowFlags flags);

    virtual void FormShow() = 0;

protected:
    void SetDialogButtons(QPushButton& defaultButton, QPushButton& cancelButton);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CentreOnMainForm();

    QPushButton* DefaultButton = nullptr;
    QPushButton* EscapeButton = nullptr;
};

class TConfigureFlightForm : public TConfigurationDialog {
public:
    explicit TConfigureFlightForm(QWidget* parent = nullptr);

    double LaunchElevation = 0;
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
    TGlyphButton* OkButton;
    TGlyphButton* CancelButton;

    void FormCreate();
    void FormShow() override;
    void AutomaticButtonClick();
    void ManualButtonClick();
    void OkButtonClick();
    void CancelButtonClick();

    void HandleAutoConfigurationSuccess();
    void HandleManualConfigurationSuccess();
    void HandleConfigurationFailure();

private:
    void CreateControls();
    void ShowElevationError(const QString& message);
    void TakeInput();
    void ShowConfig();
};
