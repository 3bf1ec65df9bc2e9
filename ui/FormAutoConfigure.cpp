// Automatic configuration detection: once a second, compares the two newest configuration broadcasts.
#include "ui/FormAutoConfigure.h"

#include "codec/CommonUtilities.h"
#include "ui/EventHandler.h"
#include "ui/GlyphButton.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// Finds the configuration by polling. Each timer tick asks the owner for its two newest broadcasts
// and accepts them once their raw data are equal and parse into Config. FormShow begins a run
// through StartConfig; Retry begins one that also counts copies of recent broadcasts. Both use
// Detect to reset the controls and start the timer. A run that finds a pair ends in Succeed, which
// enables OK; one that reaches the end of the progress bar stops and makes Retry the default
// button.
QWidget* PlacePanel(QWidget* parent, int top, int height) {
    auto* panel = new QWidget(parent);
    panel->setGeometry(0, top, parent->width(), height);
    return panel;
}

QLabel* PlaceCentredLabel(QWidget* parent, const QString& text, int top, int height, int pixelHeight) {
    auto* label = new QLabel(text, parent);
    label->setFont(DialogFont(pixelHeight));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(0, top, parent->width(), height);
    return label;
}

const QString TurnOnText = QStringLiteral("Please turn on your Ulvane now");
const QString RetryText = QStringLiteral("Turn it off and on, then Retry");
// One minute as a fraction of a day, the unit in which Time and Clock are compared.
constexpr double RetryLookBackDays = 60.0 / 86400.0;

} // namespace

TAutoConfigureForm::TAutoConfigureForm(QWidget* parent)
    : TConfigurationDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::MSWindowsFixedSizeDialogHint) {
    CreateControls();
}

void TAutoConfigureForm::CreateControls() {
    setWindowTitle(QStringLiteral("Automatic Ulvane Configuration"));
    // The size must be fixed before the controls are placed: panels and labels take their width
    // from the parent, and Panel1 its top from height(), 203 - 39 = 164.
    setFixedSize(332, 203);

    // The panels stack from the top as in the window's design; Panel1 sits at the bottom.
    Spacer1 = PlacePanel(this, 0, 25);
    Label1 = PlaceCentredLabel(this, TurnOnText, 25, 23, 19);
    Spacer2 = PlacePanel(this, 48, 36);
    StatusLabel = PlaceCentredLabel(this, QString(), 84, 19, 16);
    ProgressPanel = PlacePanel(this, 103, 28);
    ProgressBar = new QProgressBar(ProgressPanel);
    ProgressBar->setGeometry(48, 6, 237, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    Panel1 = PlacePanel(this, height() - 39, 39);
    OkButton = PlaceDialogButton(Panel1, QStringLiteral("OK"), TGlyph::CheckMark, 48,
                                 QStringLiteral("Accept this configuration"));
    RetryButton = PlaceDialogButton(Panel1, QStringLiteral("&Retry"), TGlyph::CirclingArrows, 129,
                                    QStringLiteral("Try detecting configuration again"));
    CancelButton = PlaceDialogButton(Panel1, QStringLiteral("Cancel"), TGlyph::Cross, 210,
                                     QStringLiteral("Don't change the Ulvane configuration"));
    SetDialogButtons(*OkButton, *CancelButton);

    Timer1 = new QTimer(this);
    // One tick a second over the bar's range of 0 to 100 lets a run last about 100 seconds.
    Timer1->setInterval(1000);

    connect(OkButton, &QPushButton::clicked, this, Handler(this, &TAutoConfigureForm::OkButtonClick));
    connect(RetryButton, &QPushButton::clicked, this, Handler(this, &TAutoConfigureForm::RetryButtonClick));
    Clock = [] { return Now(); };
    connect(CancelButton, &QPushButton::clicked, this, Handler(this, &TAutoConfigureForm::CancelButtonClick));
    connect(Timer1, &QTimer::timeout, this, Handler(this, &TAutoConfigureForm::Timer1Timer));
}

void TAutoConfigureForm::FormShow() {
    StartConfig();
}

void TAutoConfigureForm::StartConfig() {
    if (OnStartDetection)
        OnStartDetection();
    // Frames kept by an earlier Retry must not pair up with those of a fresh run.
    HeardBeforeRetry.clear();
    Detect();
}

void TAutoConfigureForm::RetryButtonClick() {
    // The owner forgets its broadcasts when detection starts: the recent ones are kept here first.
    TConfigFramePair before;
    if (OnGetConfigFrames)
        OnGetConfigFrames(before);
    // Holds copies, since the frames belong to the owner and the pointers in before may not
    // outlive OnStartDetection. Previous is taken ahead of Latest to keep the oldest first, as
    // Candidates expects.
    std::vector<TUlvaneResult> recent;
    for (const TUlvaneResult* frame : {before.Previous, before.Latest})
        if (frame != nullptr && frame->Time >= Clock() - RetryLookBackDays) {
            recent.emplace_back();
            recent.back().Assign(*frame);
        }
    if (OnStartDetection)
        OnStartDetection();
    HeardBeforeRetry = std::move(recent);
    // Must come before the immediate attempt: Detect disables OK and starts the timer, which would
    // undo the work of Succeed.
    Detect();
    // A pair heard in the last minute is found at once.
    if (!HeardBeforeRetry.empty() && TryConfigFrames(Candidates({})))
        Succeed();
}

// Kept frames go first and the owner's after them, and the last two form the pair. With A kept, an
// owner holding only B gives A and B; once it holds B and C, the result is B and C. A single frame
// becomes Latest with Previous null, which TryConfigFrames refuses. The pointers refer to
// HeardBeforeRetry and the owner's frames, so they are for immediate use only.
TConfigFramePair TAutoConfigureForm::Candidates(const TConfigFramePair& now) const {
    std::vector<const TUlvaneResult*> frames;
    for (const TUlvaneResult& frame : HeardBeforeRetry)
        frames.push_back(&frame);
    for (const TUlvaneResult* frame : {now.Previous, now.Latest})
        if (frame != nullptr)
            frames.push_back(frame);
    const std::size_t n = frames.size();
    return {n >= 2 ? frames[n - 2] : nullptr, n >= 1 ? frames[n - 1] : nullptr};
}

void TAutoConfigureForm::Detect() {
    Label1->setText(TurnOnText);
    RetryButton->setDefault(false);
    OkButton->setDefault(true);
    // OK is the default button but disabled, so Enter accepts nothing before Succeed.
    OkButton->setEnabled(false);
    CancelButton->setEnabled(true);
    SetProgress(0);
    if (!Timer1->isActive())
        Timer1->start();
}

void TAutoConfigureForm::Timer1Timer() {
    SetProgress(ProgressBar->value() + 1);
    TConfigFramePair frames;
    if (OnGetConfigFrames)
        OnGetConfigFrames(frames);
    // Tried before the limit is checked, so a pair that arrives by the hundredth tick still
    // counts.
    if (TryConfigFrames(Candidates(frames))) {
        Succeed();
        return;
    }
    if (ProgressBar->value() >= ProgressBar->maximum()) {
        Timer1->stop();
        StatusLabel->setText(QStringLiteral("Failed to detect config string"));
        // What to do next, and Enter does it.
        Label1->setText(RetryText);
        OkButton->setDefault(false);
        RetryButton->setDefault(true);
        RetryButton->setFocus(Qt::OtherFocusReason);
    }
}

bool TAutoConfigureForm::TryConfigFrames(const TConfigFramePair& frames) {
    // Checked before parsing, so that Config is touched only when the same data came twice in a
    // row.
    if (frames.Previous == nullptr || frames.Latest == nullptr ||
        frames.Previous->RawData != frames.Latest->RawData)
        return false;
    try {
        Config.SetConfigString(frames.Latest->RawData);
    } catch (const EUlvaneConfigStringError&) {
        // Not a configuration string after all: OK stays disabled, so the partly parsed Config
        // never leaves the dialog; a newer broadcast may still succeed.
        return false;
    }
    return true;
}

void TAutoConfigureForm::Succeed() {
    Timer1->stop();
    OkButton->setEnabled(true);
    // SetProgress also writes the percentage into StatusLabel, so the success text has to be set
    // after it.
    SetProgress(ProgressBar->maximum());
    StatusLabel->setText(QStringLiteral("Success!"));
}

void TAutoConfigureForm::OkButtonClick() {
    // OnAccept carries no arguments; the detected configuration is in the public Config.
    HideAndRaise(OnAccept);
}

void TAutoConfigureForm::CancelButtonClick() {
    HideAndRaise(OnCancel);
}

void TAutoConfigureForm::SetProgress(int progress) {
    StatusLabel->setText(QStringLiteral("Detecting configuration string %1%").arg(progress));
    ProgressBar->setValue(progress);
}
