// Quality control of a flight's measured values: each value of a new row is checked against the
// trend of the rows before it and marked doubtful when it leaves the band that noise and physics
// allow, as a frame with a wrong digit that still decoded does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct TSoundingSample;

// Which values of a row are doubtful, one bit each; 0 for a row whose values all pass.
enum TDoubtful : std::uint8_t {
    DoubtfulTemperature = 1,
    DoubtfulPressure = 2,
    DoubtfulHumidity = 4,
};

// "temperature, pressure": the doubtful values of a set of flags, for tooltips and the CSV.
std::string DoubtfulValueNames(std::uint8_t flags);
// A sentence for a person: which values are doubtful and why they were left out.
std::string DoubtfulReason(std::uint8_t flags);

struct TQualityVerdict {
    std::uint8_t Doubtful = 0; // TDoubtful flags of the new row
    // Flags of the row before it that the new row showed to be real after all.
    std::uint8_t ClearedPrevious = 0;
    // Flags of the row before it that the new row showed to be a spike: the rows on both sides of it
    // agree, and it lies off the line through them.
    std::uint8_t MarkedPrevious = 0;
    // Flags of the row two before it that the two rows after it showed to be a spike; with
    // MarkedPrevious, a pair of rows off the trend that the row after them returns to.
    std::uint8_t MarkedTwoBefore = 0;
};

// How many rows after a row can still mark or clear it.
constexpr std::size_t QualityReach = 2;

// Checks rows one by one in the order they arrive. A value off its trend is doubtful unless the
// next row carries on from it (a launch, a burst, the edge of a cloud), which clears it again; a
// wrong digit gives a single value off the trend, the rows around it agree. A value that passed is
// checked again once the next row is there, against the trend through the rows on both sides: a
// trend that bends (the pressure of a climb) leaves the first check wide, the second one narrow.
// Once the two rows after it are there, it is checked a last time against the curve through the rows
// around it, and two values off the trend with the same change are found when the row after them
// returns to it. So a row is settled QualityReach rows late.
class TQualityControl {
public:
    TQualityVerdict Check(const TSoundingSample& sample);

private:
    // The recent accepted readings of one value, and the last one refused.
    class TTrack {
    public:
        enum TVerdict { Accepted, Refused, AcceptedAfterRefused };
        struct TVerdicts {
            TVerdict New = Accepted;
            // The previous value, accepted when it came, lies off the trend through both sides.
            bool RefusedPrevious = false;
            // The value two before lies off the line through the two values on each side of it.
            bool RefusedTwoBefore = false;
        };
        // Plausible limits of the value, its noise floor and its relative noise (per unit of value).
        TTrack(double lowest, double highest, double noiseFloor, double relativeNoise);
        // Refused when value leaves the band around the trend (or the plausible limits);
        // AcceptedAfterRefused when it carries on from the previous row's refused value.
        TVerdicts Accept(double time, double value);

    private:
        TVerdicts AcceptOnTrend(double time, double value);
        static constexpr std::size_t Length = 5;
        struct TReading {
            double Time;
            double Value;
        };
        // Follows the changes of the value; those that teach may make the step smaller.
        void LearnStep(double value, bool teaches);
        double Predict(double time, double& slope) const;
        static double PredictFrom(std::span<const TReading> readings, double time, double& slope);
        double Noise(double value) const;
        double Tolerance(double value) const;
        bool CarriesOn(const TReading& reading, double slope, double tolerance) const;
        bool OnTheWay(const TReading& reading, double tolerance) const;
        bool OffBothSides(const TReading& reading);
        void SettlePending();
        void Restart(const TReading& first, const TReading& second);
        void Keep(const TReading& reading, double residual);
        bool PairOffOldTrend(const TReading& reading);
        void ReturnToOldTrend(const TReading& reading);
        bool SpikeTwoBefore();
        void Forget(double time);

        double Lowest, Highest, NoiseFloor, RelativeNoise;
        std::array<TReading, Length> Recent{};
        std::size_t Count = 0;
        // Mean absolute residual of the accepted readings: the noise this sonde really shows.
        double Scatter = -1.0;
        // The same for a reading against the line between its neighbours.
        double BothSidesScatter = -1.0;
        // The smallest change between two readings: the resolution the frames carry the value in.
        double Step = 0.0;
        double Previous = 0.0;
        bool HasPrevious = false;
        // The newest reading, not yet among the recent ones: the next reading settles it.
        enum TPending { NonePending, PendingAccepted, PendingRefused };
        TPending PendingState = NonePending;
        TReading Pending{};
        double PendingResidual = 0.0;

        // The readings of the last rows in a row, whatever their verdicts: a reading is checked once
        // more when the two after it are there, against the curve through up to four readings before
        // it and the two after it.
        static constexpr std::size_t Window = 7;
        struct TRowReading {
            TReading Reading;
            bool Doubtful;
        };
        std::array<TRowReading, Window> Rows{};
        std::size_t RowCount = 0;
        void Remember(const TRowReading& row);
        // The trend as it was before the last restart: two wrong readings in a row with the same
        // change look like a step until the reading after them returns to it.
        std::array<TReading, Length> BeforeRestart{};
        std::size_t BeforeRestartCount = 0;
        bool JustRestarted = false;
    };

    TTrack Temperature{-100.0, 60.0, 0.1, 0.0};
    // Limits that no reading reaches on Earth, whatever the sensor: they catch only what no trend can.
    TTrack Pressure{0.5, 1200.0, 0.1, 0.001};
    TTrack Humidity{0.0, 105.0, 0.5, 0.0};
};
