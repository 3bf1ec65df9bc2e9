// The carrier's frequency at any moment, from the channel's readings of it: a sonde's oscillator drifts
// slowly and smoothly (a few kilohertz a minute at most), so a straight line through many seconds of
// readings, each weighed by the key-down energy behind it, follows it to a fraction of a hertz where one
// reading at a weak signal is off by several. The Morse chain's coherent detection needs the tone it is
// given to stay put, so the line also moves smoothly as readings come and go.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

struct CarrierReading {
    double Seconds = 0.0; // when the reading was taken
    double Hz = 0.0;
    double Weight = 0.0; // the key-down energy behind it: a reading's variance falls as it grows
};

struct CarrierDriftOptions {
    double BackSeconds = 20.0; // readings this far before the moment count, less and less as they age
    double OutlierHz = 8.0;    // readings this far off the line are a noise peak's, not the carrier's
    std::size_t Minimum = 3;   // readings never left out below this many
};

class CarrierDrift {
public:
    explicit CarrierDrift(const CarrierDriftOptions& options = {}) : Options(options) {}

    // Readings may come in any order: those of samples read again go before the newer ones.
    void Add(const CarrierReading& reading);
    void Clear() { Readings.clear(); }
    std::size_t Size() const { return Readings.size(); }
    // The carrier at a moment, from the readings of the window behind it and any after it; none without
    // readings there.
    std::optional<double> At(double seconds) const;
    // Drops the readings too old for the window of any moment from `seconds` on.
    void Forget(double seconds);

private:
    CarrierDriftOptions Options;
    std::deque<CarrierReading> Readings; // in the order of their times
};
