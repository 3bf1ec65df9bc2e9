// A flight as a sounding: its rows with the quantities derived from them, and the flight summary.
//
// Every missing value is NaN: a row never borrows a neighbour's value, and a value that cannot be
// computed from what the row holds stays NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sounding/QualityControl.h"

inline constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// One row of a flight as measured.
struct TSoundingSample {
    double Time = NoValue;        // s since 30 Dec 1899 00:00, local time (the record time x 86400)
    double Altitude = NoValue;    // m above sea level
    double Temperature = NoValue; // degC
    double Pressure = NoValue;    // hPa (= mbar)
    double Humidity = NoValue;    // % relative humidity over water
};

// A row with what it gives. Its measured values are those that passed quality control: a doubtful
// value is NaN here (and so is the altitude of a doubtful pressure), kept as received in Received.
struct TSoundingPoint : TSoundingSample {
    TSoundingSample Received;
    std::uint8_t Doubtful = 0;                       // TDoubtful flags
    double DewPoint = NoValue;                       // degC
    double MixingRatio = NoValue;                    // g/kg
    double PotentialTemperature = NoValue;           // K
    double VirtualPotentialTemperature = NoValue;    // K
    double EquivalentPotentialTemperature = NoValue; // K
    // m/s, positive upwards: the least-squares slope of altitude over time of the rows within
    // AscentRateHalfWindow seconds either side, at most AscentRateMaxRows of them on each side.
    // NaN with fewer than two such rows, or when they span less than MinimumRateSpan seconds (a
    // gap in reception).
    double AscentRate = NoValue;
};

// Half the window of the ascent rate, s. A Morse frame takes half a minute or more to key, so
// this window holds the neighbouring frame on either side; two minutes of a 5 m/s ascent are
// 600 m, which the ~10 m jitter of altitudes from pressure frames near the ground barely moves.
inline constexpr double AscentRateHalfWindow = 60.0;
inline constexpr double MinimumRateSpan = 10.0;
// A sonde sends a frame every half minute or so; rows that arrive far faster (a replay, a fast
// simulation, frames from a recording) would otherwise make every row revise every other.
inline constexpr std::size_t AscentRateMaxRows = 60;

struct TFlightSummary {
    // Rows given to the sounding, whatever they held.
    std::size_t FramesReceived = 0;
    // Rows with a value that quality control left out.
    std::size_t DoubtfulRows = 0;
    // Index into Points() of the launch (the start of the first sustained climb), or of the
    // burst (the highest row, once a sustained descent follows it); -1 when not seen yet.
    long LaunchIndex = -1;
    long BurstIndex = -1;
    double LaunchTime = NoValue;     // s, as TSoundingSample::Time
    double LaunchAltitude = NoValue; // m
    double BurstTime = NoValue;
    double BurstAltitude = NoValue;
    double BurstPressure = NoValue;
    double MaxAltitude = NoValue; // m
    double MaxAltitudeTime = NoValue;
    double MinTemperature = NoValue;         // degC
    double MinTemperatureAltitude = NoValue; // m, NaN when that row has no altitude
    // The first tropopause by the lapse-rate definition (see Sounding.cpp); NaN when the ascent
    // has not found one.
    double TropopauseAltitude = NoValue;    // m
    double TropopausePressure = NoValue;    // hPa
    double TropopauseTemperature = NoValue; // degC
    // Mean lapse rate (K/km, positive when cooling with height) from the launch to the
    // tropopause, or to the top of the ascent when there is none yet.
    double MeanLapseRate = NoValue;
    // Lifting condensation level of the surface air (the launch row, or the first complete row).
    double LclPressure = NoValue;    // hPa
    double LclTemperature = NoValue; // degC
    double LclAltitude = NoValue;    // m, interpolated in the ascent; NaN above it
    // From the launch to the burst, or to the highest row while still climbing, m/s.
    double MeanAscentRate = NoValue;
    // From the launch (or the first row when no launch was seen) to the last row, s.
    double Duration = NoValue;
    // What a reader must know before trusting the figures (a capture begun in flight); may be empty.
    std::string Warning;
};

// The highest value in a window of indices that only moves forward (a monotonic queue): adding and
// dropping take constant time on average.
class TSlidingPeak {
public:
    void Add(std::size_t index, double value);
    // Drops the entries at or before index.
    void DropUpTo(std::size_t index);
    // -infinity when the window is empty.
    double WindowHighest() const;

private:
    std::deque<std::pair<std::size_t, double>> Entries;
};

// The rows of one flight with their derived quantities, grown row by row as frames arrive.
// Append costs what the new rows touch: their own quantities, the ascent rates of the rows within
// one window before them, and the running flight state; the summary is built from that state.
// Quality control leaves a doubtful value out of all of it.
class TSounding {
public:
    TSounding();

    void Append(std::span<const TSoundingSample> samples);
    void Append(const TSoundingSample& sample) { Append(std::span(&sample, 1)); }
    // Takes storage for this many rows in all, for a flight whose length is known (a loaded file).
    void Reserve(std::size_t rows);
    // The newest row joins the flight state (launch, burst, tropopause...) when the next row shows
    // whether its values are doubtful; a flight that has ended (a loaded file) settles it here.
    void Finish();
    void Clear();

    const std::vector<TSoundingPoint>& Points() const { return Rows; }
    // Every change to the rows (new rows, the ascent rates they revise, a doubt cleared, Clear) takes
    // the next revision number, which stays unique across Clear. A reader that last took the rows at
    // revision r finds every row changed since from RevisedFrom(r) on (Points().size() when none).
    std::size_t Revision() const { return RevisionFirstRows.size(); }
    std::size_t RevisedFrom(std::size_t revision) const;

    TFlightSummary Summary() const;
    // The summary's warning, kept until Clear.
    void SetWarning(std::string warning) { Warning = std::move(warning); }

    // Rows that have joined the flight state: all but the newest QualityReach until Finish.
    std::size_t SettledRows() const { return AscentFlags.size(); }

    // True for rows of the ascent profile: each climbs above every row before it, so descent rows
    // and the jitter of a sonde waiting on the ground drop out.
    bool IsAscentRow(std::size_t index) const { return index < AscentFlags.size() && AscentFlags[index]; }

    // The altitude (m) at a pressure (hPa) interpolated in log-pressure through the ascent rows;
    // NaN outside the ascent.
    double AltitudeAtPressure(double pressure) const;

private:
    // One layer of the ascent profile that the tropopause search walks: rows averaged over a
    // LayerDepth of altitude, so that single-row temperature noise cannot fake a lapse rate.
    struct TLayer {
        double Count = 0.0;
        double AltitudeSum = 0.0;
        double TemperatureSum = 0.0;
        double PressureSum = 0.0;
    };
    struct TLevel {
        double Altitude;
        double Temperature;
        double Pressure;
    };

    void Derive(TSoundingPoint& point) const;
    void MarkDoubt(TSoundingPoint& point, std::uint8_t flags);
    void ClearDoubt(TSoundingPoint& point, std::uint8_t flags);
    void UpdateAscentRates(std::size_t firstNew);
    void TrackFlight(std::size_t index);
    enum class TLaunchWalk { Launch, NoClimb, Undecided };
    void TrackLaunch(bool flightEnded = false);
    // Takes the settled rows within the launch candidate's window into LaunchPeaks; true when a row
    // beyond the window has arrived, so that the window is whole.
    bool ExtendLaunchWindow(std::size_t settled);
    TLaunchWalk WalkFromCandidate(std::size_t settled);
    void AddToLayers(const TSoundingPoint& point);
    std::vector<TLevel> Levels() const;
    void FindBurst(TFlightSummary& summary) const;
    void FindTropopause(const std::vector<TLevel>& levels, TFlightSummary& summary) const;
    void FindLcl(const std::vector<TLevel>& levels, TFlightSummary& summary) const;

    std::vector<TSoundingPoint> Rows;
    TQualityControl Quality;
    std::string Warning;
    std::size_t DoubtfulRows = 0;
    std::vector<bool> AscentFlags;
    std::vector<TLayer> Layers;
    double LayerBase = NoValue;
    // The first row each revision changed.
    std::vector<std::size_t> RevisionFirstRows;

    // Running flight state.
    long HighestIndex = -1;
    long NewestWithAltitude = -1;
    long ColdestIndex = -1;
    long LaunchIndex = -1;
    // The next row that the launch search has still to decide on, the first row not yet taken into
    // its window, and the window's highest altitude.
    std::size_t LaunchCandidate = 0;
    std::size_t LaunchWindowEnd = 0;
    TSlidingPeak LaunchPeaks;
};
