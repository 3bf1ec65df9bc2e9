// The Saved Data page's Replay control: plays the loaded flight into the charts and the shared page
// as if its frames were arriving, at 1 x to 600 x, with pause and a time slider.
#pragma once

#include "sounding/Replay.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class TReplayBar : public QWidget {
    Q_OBJECT

public:
    explicit TReplayBar(QWidget* parent = nullptr);

    // The flight that Replay plays; it outlives the bar. Call FlightReplaced when its rows change.
    void SetFlight(const TSounding* flight);
    // Ends a replay without a signal (the flight is being replaced, its signal follows) and offers
    // Replay when the new flight has rows.
    void FlightReplaced();

    // True from Replay until Stop: the flight is shown as far as it has arrived.
    bool Active() const { return Replaying; }
    const TSounding& Sounding() const { return Replay.Sounding(); }
    const TSoundingReplay& State() const { return Replay; }
    // "replay, 60 x" while a replay is on, else empty.
    std::string Label() const;

    // Replay, Pause and Play on one button.
    void PlayButtonClick();
    void StopButtonClick();
    // The timer's step: the clock moves on by the wall time since the last step.
    void Step();
    void SetSpeed(double speed);

    // Seconds on a steady clock; tests set their own.
    std::function<double()> Clock;

    QPushButton* PlayButton = nullptr;
    QPushButton* StopButton = nullptr;
    QComboBox* SpeedBox = nullptr;
    QSlider* TimeSlider = nullptr;
    QLabel* TimeLabel = nullptr;
    QTimer* StepTimer = nullptr;

signals:
    // The replay began or ended: the flight shown changed as a whole.
    void ReplayToggled();
    // Rows arrived or were taken back, or the speed or pause changed.
    void ReplayMoved();

private:
    void Seek(int seconds);
    void ShowState();

    const TSounding* Flight = nullptr;
    TSoundingReplay Replay;
    bool Replaying = false;
    double LastStep = 0.0;
};
