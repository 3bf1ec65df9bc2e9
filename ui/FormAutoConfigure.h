// The automatic configuration dialog: detects the configuration from two equal broadcasts in a row.
#pragma once

#include "codec/UlvaneEdu.h"
#include "ui/ConfigurationDialog.h"

#include <functional>
#include <vector>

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
    // The local clock the broadcasts' reception times are compared with.
    std::function<double()> Clock;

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
    // Detects again, counting broadcasts heard in the minute before: the user may have switched the
    // sonde off and on before pressing Retry.
    void RetryButtonClick();
    // The newest two of the broadcasts kept from before Retry and those the owner holds now.
    TConfigFramePair Candidates(const TConfigFramePair& now) const;
    void Timer1Timer();
    void OkButtonClick();
    void CancelButtonClick();

private:
    void CreateControls();
    void SetProgress(int progress);
    void Detect();
    void Succeed();
    // True when the pair holds two equal broadcasts that parse as a configuration string.
    bool TryConfigFrames(const TConfigFramePair& frames);

    std::vector<TUlvaneResult> HeardBeforeRetry; // within the minute before Retry, oldest first
};
