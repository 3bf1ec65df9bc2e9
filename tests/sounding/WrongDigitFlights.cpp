// The simulated flights with wrong digits, and their figures.
#include "WrongDigitFlights.h"

#include "codec/UlvaneEdu.h"
#include "decoder/MorseCode.h"
#include "decoder/SondeSimulator.h"
#include "sounding/FlightSounding.h"

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Flies a simulated sonde to its landing, damages a share of its data frames and counts how often
// quality control marks what the damage moved. Each data frame is decoded twice: the clean copy
// gives the true sample, the possibly damaged one goes to the live sounding. The truth, the wrong
// flags and the sounding's points are matched by row index, so a frame must enter all of them or
// none. A second pass then compares the rows and adds to the caller's figures, which therefore
// accumulate over several flights.
constexpr double Wpm = 20.0;
constexpr const char* Config = "4BR:TPUVNNNF";
// The share of frames given wrong digits.
constexpr double WrongFrameShare = 0.05;

// How far noise alone moves a value of this configuration between two frames: three deviations of
// the simulator's sensor noise and one count of the 10-bit transmission (0.42 K, 1.24 mbar, 0.17 %RH),
// since a reading rounded to counts flickers by one.
double Noise(int value, double pressure) {
    // Index 0 is temperature, 1 pressure and 2 humidity, the order that Values and the bits of
    // Doubtful also follow.
    constexpr double Step[] = {0.42, 1.24, 0.167};
    const double sensor = value == 0 ? 0.1 : value == 1 ? 0.001 * pressure : 0.5;
    // At 1000 mbar the pressure noise is 3 x 1.0 + 1.24 = 4.24 mbar; temperature has 3 x 0.1 +
    // 0.42 = 0.72 K whatever the pressure.
    return 3.0 * sensor + Step[value];
}

std::array<double, 3> Values(const TSoundingSample& s) {
    return {s.Temperature, s.Pressure, s.Humidity};
}

std::string WithWrongDigits(std::string frame, std::mt19937_64& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const std::string hex = "0123456789ABCDEF";
    const int digits = uniform(random) < 0.5 ? 1 : 2;
    for (int d = 0; d < digits; ++d) {
        // The draw stays below 1, so a 16-character frame yields positions 0 to 15; an empty frame
        // would have no valid position.
        const auto at = static_cast<std::size_t>(uniform(random) * static_cast<double>(frame.size()));
        char other = frame[at];
        // Draws again until the digit differs, so that this step changes the character it hit.
        while (other == frame[at])
            other = hex[static_cast<std::size_t>(uniform(random) * 16.0)];
        frame[at] = other;
    }
    return frame;
}

std::string Percent(long part, long whole, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << (whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole)) << " % ("
        << part << " of " << whole << ")";
    return out.str();
}

} // namespace

// Without a counted error this is 0.0 / 0.0, which gives NaN, whereas Percent prints 0 for the
// same case.
double TWrongDigitFigures::MarkedShare(std::size_t multiple) const {
    return static_cast<double>(Marked[multiple]) / static_cast<double>(Errors[multiple]);
}

double TWrongDigitFigures::GoodRowsMarkedShare() const {
    return static_cast<double>(GoodRowsMarked) / static_cast<double>(GoodRows);
}

std::string TWrongDigitFigures::Table() const {
    std::ostringstream out;
    out << "| Errors that moved a value by more than | Marked |\n|---|---|\n";
    for (std::size_t m = 0; m < ErrorMultiples.size(); ++m)
        out << "| " << ErrorMultiples[m] << " x noise | " << Percent(Marked[m], Errors[m], 1) << " |\n";
    out << "\nGood rows marked: " << Percent(GoodRowsMarked, GoodRows, 2) << "; with a doubtful temperature "
        << GoodValuesMarked[0] << ", pressure " << GoodValuesMarked[1] << ", humidity " << GoodValuesMarked[2]
        << "\n";
    return out.str();
}

void FlyWithWrongDigits(std::uint64_t seed, TWrongDigitFigures& figures,
                        const std::function<void(const TMissedError&)>& missed) {
    SimulatorOptions options;
    options.Config = Config;
    options.ElevationMetres = 150.0;
    options.Seed = seed;
    SondeSimulator sonde(options);
    TUlvaneResult config;
    config.SetConfigString(Config);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    TLiveSounding live;
    live.Reset(options.ElevationMetres);
    std::vector<TSoundingSample> truth;
    std::vector<bool> wrong;
    for (double t = 0.0; !sonde.Landed();) {
        const std::string transmission = sonde.NextTransmission(t);
        // Time advances before the frame is judged, so frames skipped below still take up their
        // keying time.
        t += KeyingSeconds(transmission + " ", Wpm);
        std::string frame = transmission.substr(1, transmission.size() - 2);
        auto clean = std::make_unique<TUlvaneResult>();
        clean->Assign(config);
        clean->SetTelemetry(frame);
        if (clean->FrameKind != fkData)
            continue;
        const bool corrupt = uniform(random) < WrongFrameShare;
        if (corrupt)
            frame = WithWrongDigits(frame, random);
        TUlvaneResultList tick;
        tick.push_back(std::make_unique<TUlvaneResult>());
        tick.back()->Assign(config);
        tick.back()->SetTelemetry(frame);
        tick.back()->Time = 46000.5 + t / 86400.0;
        // A frame the codec refuses, or whose values it calls "Error", makes no row of doubt.
        if (tick.back()->FrameKind != fkData || tick.back()->HasErrorValue())
            continue;
        // Entered after the last continue, so that row i of truth and wrong belongs to point i of
        // the sounding.
        truth.push_back(SampleFromRecord(*clean, 0.0));
        wrong.push_back(corrupt);
        live.Append(tick);
    }
    const auto& points = live.Sounding().Points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 3> received = Values(points[i].Received);
        const std::array<double, 3> real = Values(truth[i]);
        if (!wrong[i]) {
            ++figures.GoodRows;
            figures.GoodRowsMarked += points[i].Doubtful != 0 ? 1 : 0;
            for (int v = 0; v < 3; ++v)
                figures.GoodValuesMarked[static_cast<std::size_t>(v)] += (points[i].Doubtful & (1 << v)) != 0;
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            const auto at = static_cast<std::size_t>(v);
            // Measured against the noise at the true pressure: 1000 mbar received as 1010 is 10 /
            // 4.24 = 2.36 times the noise, counted under 1, 1.5 and 2 but not under 3.
            const double moved = std::abs(received[at] - real[at]) / Noise(v, real[1]);
            const bool marked = (points[i].Doubtful & (1 << v)) != 0;
            for (std::size_t m = 0; m < ErrorMultiples.size(); ++m)
                if (moved > ErrorMultiples[m]) {
                    ++figures.Errors[m];
                    figures.Marked[m] += marked ? 1 : 0;
                }
            if (!marked && moved > ErrorMultiples[0] && missed)
                missed({seed, i, v, received[at], real[at], moved, i > 0 && wrong[i - 1],
                        i + 1 < wrong.size() && wrong[i + 1]});
        }
    }
}
