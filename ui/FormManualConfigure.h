// The manual configuration dialog: the user types the configuration string.
#pragma once

#include "codec/UlvaneEdu.h"
#include "ui/ConfigurationDialog.h"

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;

class TManualConfigureForm : public TConfigurationDialog {
    Q_OBJECT

public:
    explicit TManualConfigureForm(QWidget* parent = nullptr);

    std::function<void()> OnAccept, OnCancel;
    TUlvaneResult Config;

    QWidget* Spacer1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* ConfigStringEdit;
    QWidget* Panel1;
    TGlyphButton* OkButton;
    TGlyphButton* CancelButton;

    // Starts the next opening from a copy of the caller's configuration.
    void LoadConfig(const TUlvaneResult& source);

    void FormCreate();
    void FormShow() override;
    // True when the key was Enter and has been handled as OK.
    bool ConfigStringEditKeyPress(const QKeyEvent& key);
    void OkButtonClick();
    void CancelButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
};
