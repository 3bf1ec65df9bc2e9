// Quality control of a flight's measured values: each value of a new row is checked against the
// trend of the rows before it and marked doubtful when it leaves the band that noise and physics
// allow, as a frame with a wrong digit that still decoded does.
#pragma once

#include <array>
#include <cstdint>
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

// Checks rows one by one in the order they arrive; a row's flags never change afterwards.
class TQualityControl {
public:
    std::uint8_t Check(const TSoundingSample& sample);

private:
    // The recent accepted readings of one value, and the last one refused.
    class TTrack {
    public:
        // Plausible limits of the value, its noise floor and its relative noise (per unit of value).
        TTrack(double lowest, double highest, double noiseFloor, double relativeNoise);
        // False when value leaves the band around the trend (or the plausible limits).
        bool Accept(double time, double value);

    private:
        static constexpr std::size_t Length = 4;
        struct TReading {
            double Time;
            double Value;
        };
        double Predict(double time, double& slope) const;
        double Tolerance(double value) const;
        void Restart(const TReading& first, const TReading& second);
        void Keep(const TReading& reading, double residual);

        double Lowest, Highest, NoiseFloor, RelativeNoise;
        std::array<TReading, Length> Recent{};
        std::size_t Count = 0;
        // Mean absolute residual of the accepted readings: the noise this sonde really shows.
        double Scatter = -1.0;
        bool HasRefused = false;
        TReading Refused{};
    };

    TTrack Temperature{-100.0, 60.0, 0.1, 0.0};
    TTrack Pressure{0.5, 1100.0, 0.1, 0.001};
    TTrack Humidity{0.0, 105.0, 0.3, 0.0};
};
