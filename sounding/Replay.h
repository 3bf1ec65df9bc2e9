// Playing a finished flight again as if its rows were arriving: a clock over the flight's own times
// that runs at a chosen speed, pauses and can be moved, and the sounding of the rows arrived by then.
#pragma once

#include "sounding/Sounding.h"

#include <cstddef>
#include <string>
#include <vector>

class TSoundingReplay {
public:
    static constexpr double SlowestSpeed = 1.0;
    static constexpr double FastestSpeed = 600.0;

    // Takes the flight's rows as they were received: quality control judges them again as they
    // arrive, as it did while the flight was captured. Starts paused at the first row.
    void Load(const TSounding& flight);

    // Seconds from the first row to the last.
    double Duration() const { return Arrivals.empty() ? 0.0 : Arrivals.back(); }
    // Seconds of the flight played so far.
    double Position() const { return Clock; }
    double Speed() const { return Rate; }
    // Kept between SlowestSpeed and FastestSpeed.
    void SetSpeed(double speed);
    bool Paused() const { return Halted; }
    // Playing on from the end starts again from the first row.
    void Play();
    void Pause() { Halted = true; }
    bool Ended() const { return !Arrivals.empty() && Clock >= Duration(); }

    // Moves the clock on by that many seconds of wall time times the speed; nothing while paused.
    // Pauses at the end. True when the rows changed.
    bool Advance(double wallSeconds);
    // Moves the clock to that many seconds of the flight; rows after it are taken back. True when
    // the rows changed.
    bool Seek(double position);

    std::size_t ArrivedRows() const { return Rows.Points().size(); }
    std::size_t TotalRows() const { return Samples.size(); }
    // The rows arrived so far, with their derived quantities and summary as the flight had them then.
    const TSounding& Sounding() const { return Rows; }

private:
    bool Follow();

    std::vector<TSoundingSample> Samples;
    // When each row arrives, seconds after the first: a row never arrives before the one ahead of it.
    std::vector<double> Arrivals;
    std::string Warning;
    TSounding Rows;
    // Every row is in and the last one has settled.
    bool Finished = false;
    double Clock = 0.0;
    double Rate = SlowestSpeed;
    bool Halted = true;
};

// "replay, 60 x", with ", paused" while paused: how the shared page and the window name a replay.
std::string ReplayLabel(double speed, bool paused);
