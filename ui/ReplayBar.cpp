// The Replay control: buttons, speed and slider around the replay's clock.
#include "ui/ReplayBar.h"

#include "sounding/Presentation.h"
#include "ui/EventHandler.h"
#include "ui/QtText.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <array>
#include <cmath>

namespace {

// Drives a TSoundingReplay from buttons, a speed box, a slider and a timer. Play loads the flight
// into Replay and starts StepTimer; Step then measures the time passed and advances the replay by
// it, and ShowState copies the result back to the widgets. Listeners hear ReplayToggled when a
// replay begins or is stopped, and ReplayMoved when it changes on the way. Flight is only
// borrowed, so FlightReplaced must be called when its rows change.
constexpr std::array<int, 10> Speeds{1, 2, 5, 10, 20, 30, 60, 120, 300, 600};
// Must be one of Speeds, or findData returns -1 and the box starts with nothing selected.
constexpr int FirstSpeed = 60;
// Often enough that rows arriving at 600 x reach the charts as a flow, not in lumps.
constexpr int StepMs = 200;

// Counts from the first call, so only differences between readings mean anything. The clock is
// monotonic where the platform offers one, and setting the system time then does not make a replay
// jump.
double SteadySeconds() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

TReplayBar::TReplayBar(QWidget* parent) : QWidget(parent), Clock(SteadySeconds) {
    // The slider has a row of its own, the full width of the page, so that a moment can be found.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    PlayButton = new QPushButton(QStringLiteral("Re&play"), this);
    PlayButton->setToolTip(
        QStringLiteral("Play the flight into the charts and the shared page as if it were arriving"));
    StopButton = new QPushButton(QStringLiteral("Stop replay"), this);
    StopButton->setToolTip(QStringLiteral("Show the whole flight again"));
    SpeedBox = new QComboBox(this);
    for (const int speed : Speeds)
        SpeedBox->addItem(QStringLiteral("%1 x").arg(speed), speed);
    SpeedBox->setCurrentIndex(SpeedBox->findData(FirstSpeed));
    SpeedBox->setToolTip(QStringLiteral("How many times faster than the flight itself"));
    TimeSlider = new QSlider(Qt::Horizontal, this);
    TimeSlider->setToolTip(QStringLiteral("Time of the flight played so far: drag to move the replay"));
    TimeLabel = new QLabel(this);
    // Its text grows as the replay goes on; the window must not.
    TimeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* speedLabel = new QLabel(QStringLiteral("Sp&eed:"), this);
    speedLabel->setBuddy(SpeedBox);
    layout->addWidget(PlayButton, 0, 0);
    layout->addWidget(StopButton, 0, 1);
    layout->addWidget(speedLabel, 0, 2);
    layout->addWidget(SpeedBox, 0, 3);
    layout->addWidget(TimeLabel, 0, 4);
    layout->setColumnStretch(4, 1);
    layout->addWidget(TimeSlider, 1, 0, 1, 5);
    StepTimer = new QTimer(this);
    StepTimer->setInterval(StepMs);
    // Selecting an entry in code does not emit activated, so the replay has to be given the first
    // speed separately.
    Replay.SetSpeed(FirstSpeed);

    connect(PlayButton, &QPushButton::clicked, this, Handler(this, &TReplayBar::PlayButtonClick));
    connect(StopButton, &QPushButton::clicked, this, Handler(this, &TReplayBar::StopButtonClick));
    connect(StepTimer, &QTimer::timeout, this, Handler(this, &TReplayBar::Step));
    // activated reports the user's choices only, so SetSpeed can correct the box without calling
    // itself again.
    connect(SpeedBox, &QComboBox::activated, this,
            Handler([this] { SetSpeed(SpeedBox->currentData().toDouble()); }));
    // While the handle is dragged the replay follows only when it is let go: going back rebuilds
    // the rows played so far.
    connect(TimeSlider, &QSlider::valueChanged, this, Handler([this] {
                if (!TimeSlider->isSliderDown())
                    Seek(TimeSlider->value());
            }));
    // The value changes during the drag were ignored, so the final place is taken up here.
    connect(TimeSlider, &QSlider::sliderReleased, this, Handler([this] { Seek(TimeSlider->value()); }));
    ShowState();
}

// A null flight is accepted and leaves Play disabled. A replay still running ends here without a
// signal.
void TReplayBar::SetFlight(const TSounding* flight) {
    Flight = flight;
    FlightReplaced();
}

// Loading an empty sounding drops the old rows, so Duration and the row counts no longer describe
// the former flight. The flag is cleared before ShowState, which reads it for the button texts.
void TReplayBar::FlightReplaced() {
    StepTimer->stop();
    Replaying = false;
    Replay.Load(TSounding());
    ShowState();
}

std::string TReplayBar::Label() const {
    return Replaying ? ReplayLabel(Replay.Speed(), Replay.Paused()) : std::string();
}

void TReplayBar::PlayButtonClick() {
    if (Flight == nullptr || Flight->Points().empty())
        return;
    // The first click loads the flight and changes what is shown as a whole, hence ReplayToggled;
    // later clicks only pause or resume, hence ReplayMoved.
    if (!Replaying) {
        Replay.Load(*Flight);
        Replaying = true;
        Replay.Play();
        emit ReplayToggled();
    } else if (Replay.Paused()) {
        Replay.Play();
        emit ReplayMoved();
    } else {
        Replay.Pause();
        emit ReplayMoved();
    }
    // Restarts the measurement, so time spent paused is not played. Without this, resuming at 60 x
    // after a 30 s pause would leap 1800 s through the flight. It comes after the signals, so time
    // that directly connected listeners spend redrawing is left out as well.
    LastStep = Clock();
    if (Replay.Paused())
        StepTimer->stop();
    else
        StepTimer->start();
    ShowState();
}

void TReplayBar::StopButtonClick() {
    if (!Replaying)
        return;
    // Ended before the signal is sent, so listeners that ask Active already get false.
    FlightReplaced();
    emit ReplayToggled();
}

void TReplayBar::Step() {
    const double now = Clock();
    // Measured rather than taken as StepMs, so a late timer loses no time: 0.2 s at 60 x is 12 s
    // of flight, and a step delayed to 0.5 s is 30 s.
    const double elapsed = now - LastStep;
    LastStep = now;
    if (!Replaying || Replay.Paused())
        return;
    const bool moved = Replay.Advance(elapsed);
    // The replay was not paused on entry, so being paused now means that Advance reached the end.
    const bool ended = Replay.Paused();
    if (ended)
        StepTimer->stop();
    ShowState();
    // Between rows nothing is redrawn; a replay that reached its end is told even without new rows.
    if (moved || ended)
        emit ReplayMoved();
}

void TReplayBar::SetSpeed(double speed) {
    Replay.SetSpeed(speed);
    // The box is set from the speed the replay reports, not from the one asked for. A speed
    // missing from the list leaves the box without a selection.
    SpeedBox->setCurrentIndex(SpeedBox->findData(static_cast<int>(std::lround(Replay.Speed()))));
    if (Replaying)
        emit ReplayMoved();
}

void TReplayBar::Seek(int seconds) {
    // The slider holds whole seconds. At position 12.4 a handle released at 12 is already in
    // place, and seeking would take the replay back 0.4 s and redraw for nothing.
    if (!Replaying || std::lround(Replay.Position()) == seconds)
        return;
    Replay.Seek(seconds);
    ShowState();
    emit ReplayMoved();
}

void TReplayBar::ShowState() {
    const bool offered = Flight != nullptr && !Flight->Points().empty();
    PlayButton->setEnabled(offered);
    PlayButton->setText(!Replaying        ? QStringLiteral("Re&play")
                        : Replay.Paused() ? QStringLiteral("&Play")
                                          : QStringLiteral("&Pause"));
    StopButton->setEnabled(Replaying);
    TimeSlider->setEnabled(Replaying);
    // setRange and setValue would otherwise emit valueChanged and come back through Seek as if the
    // user had moved the slider. The block lasts until the function returns.
    const QSignalBlocker quiet(TimeSlider);
    // Rounded up so that the last part of a second is covered: 90.2 s gives a range to 91.
    TimeSlider->setRange(0, static_cast<int>(std::ceil(Replay.Duration())));
    // A handle being dragged is left to the user, while the label goes on showing the replay's
    // real position.
    if (!TimeSlider->isSliderDown())
        TimeSlider->setValue(static_cast<int>(std::lround(Replay.Position())));
    TimeLabel->setText(Replaying ? ToQString(DurationText(Replay.Position()) + " / " +
                                             DurationText(Replay.Duration()) + ", " +
                                             std::to_string(Replay.ArrivedRows()) + " of " +
                                             std::to_string(Replay.TotalRows()) + " frames")
                                 : QString());
}
