// The automatic configuration dialog: detects the configuration from two equal broadcasts in a row.
#pragma once

#include "codec/UlvaneEdu.h"
#include "ui/ConfigurationDialog.h"

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

// The two newest configuration broadcasts, owned by whoever fills the pair; either may be missing.
struct TConfigFramePair {
    const TUlvaneResult* Previous = nullptr;
    const TUlvaneResult* Latest = nullptr;
};

class TAutoConfigureForm : public TConfigurationDialog {
    Q_OBJECT

public:
    explicit TAutoConfigureForm(QWidget* parent = nullptr);

    std::function<void()> OnAccept, OnCancel, OnStartDetection;
    std::function<void(TConfigFramePair&)> OnGetConfigFrames;
    TUlvaneResult Config;

    QWidget* Spacer1;
    QLabel* Label1;
    QWidget* Spacer2;
    QLabel* StatusLabel;
    QWidget* ProgressPanel;
    QProgressBar* ProgressBar;
    QWidget* Panel1;
    TGlyphButton* OkButton;
    TGlyphButton* RetryButton;
    TGlyphButton* CancelButton;
    QTimer* Timer1;

    void FormShow() override;
    void StartConfig();
    void Timer1Timer();
    void OkButtonClick();
    void CancelButtonClick();

private:
    void CreateControls();
    void SetProgress(int progress);
    // True when the pair holds two equal broadcasts that parse as a configuration string.
    bool TryConfigFrames(const TConfigFramePair& frames);
};
