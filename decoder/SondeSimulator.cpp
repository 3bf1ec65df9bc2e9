// The simulated flight: broadcasts after switch-on, then frames along a seeded ascent and descent.
#include "decoder/SondeSimulator.h"

#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"
#include "decoder/Atmosphere.h"
#include "decoder/MorseCode.h"
#include "decoder/SensorFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Simulates a sonde from switch-on to landing, driven by the time the caller passes in. The
// constructor flies the whole trajectory once; each transmission is then either the canonical
// configuration or a frame of readings for the altitude at that moment, with errors applied last
// to the finished text. The noise, the errors and the frame counter advance with the calls, so
// their sequence matters; a restart resets them but keeps the trajectory.
constexpr int InitialBroadcasts = 4;
constexpr double AscentRate = 5.0;       // metres per second
constexpr double SeaLevelFallRate = 5.5; // parachute, metres per second at sea-level density
constexpr double BatteryStartVolts = 3.30;
constexpr double BatteryDrainPerSecond = 0.00004;

// Uniform numbers from a fixed generator, so that one seed gives one flight on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : Engine(seed) {}
    double Uniform() { return static_cast<double>(Engine() >> 11) * 0x1.0p-53; }
    double Between(double low, double high) { return low + (high - low) * Uniform(); }
    double Normal(double deviation) {
        // Uniform can return 0 but not 1, so u stays above 0 and its logarithm finite.
        const double u = 1.0 - Uniform();
        return deviation * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Uniform());
    }

private:
    std::mt19937_64 Engine;
};

// Altitude above sea level, second by second from the launch to the landing.
std::vector<double> FlyTrajectory(double elevation, Random& random) {
    const double burst = std::max(random.Between(29000.0, 31500.0), elevation + 5000.0);
    const double phase = random.Between(0.0, 2.0 * std::numbers::pi);
    std::vector<double> altitudes{elevation};
    double drift = 0.0;
    for (double t = 1.0; altitudes.back() < burst; t += 1.0) {
        // Each second keeps 98 % of the last deviation, so the rate wanders slowly instead of
        // jumping; the drift settles at a spread of about 0.25 m/s.
        drift = 0.98 * drift + random.Normal(0.05);
        const double rate =
            AscentRate * (1.0 + 0.06 * std::sin(2.0 * std::numbers::pi * t / 420.0 + phase)) + drift;
        // The floor of 1 m/s keeps the altitude rising whatever the drift, so the loop ends.
        altitudes.push_back(altitudes.back() + std::max(rate, 1.0));
    }
    while (altitudes.back() > elevation) {
        // At a quarter of the sea-level density the fall rate is 5.5 / 0.5 = 11 metres per second.
        const double rate = SeaLevelFallRate / std::sqrt(RelativeDensity(altitudes.back()));
        altitudes.push_back(std::max(altitudes.back() - rate, elevation));
    }
    return altitudes;
}

// A Morse character that a weak signal turns this one into: one element heard wrong.
char Misheard(char c, Random& random) {
    std::string code(MorseCodeOf(c));
    if (code.empty())
        return 'E';
    const auto element = static_cast<std::size_t>(random.Uniform() * static_cast<double>(code.size()));
    code[element] = code[element] == '.' ? '-' : '.';
    if (const char other = CharacterOfMorse(code); other != '\0')
        return other;
    // '0' with its middle dash turned into a dot, "--.--", is not in the table; without its last
    // element it is "--.-", 'Q'.
    code.pop_back();
    const char shorter = CharacterOfMorse(code);
    return shorter != '\0' ? shorter : 'E';
}

} // namespace

struct SondeSimulator::Impl {
    SimulatorOptions Options;
    TUlvaneResult Config;
    std::string Broadcast;
    std::vector<double> Trajectory;
    std::ofstream Truth;

    // What a switch-on resets.
    Random Noise{0};
    Random Errors{0};
    int BroadcastsLeft = 0;
    double LastBroadcast = 0.0;
    double LastTime = 0.0;
    long FrameNumber = 0;

    explicit Impl(const SimulatorOptions& options) : Options(options) {
        Config.SetConfigString(options.Config);
        Broadcast = Config.GetConfigString();
        Random flight(options.Seed);
        Trajectory = FlyTrajectory(options.ElevationMetres, flight);
        if (!options.TruthFile.empty()) {
            Truth.open(options.TruthFile, std::ios::out | std::ios::trunc);
            if (!Truth)
                throw std::runtime_error("Cannot write the truth file " + options.TruthFile);
            Truth << "Seconds\tAltitude (m)\tPressure (mbar)\tTemperature (degC)\tHumidity (%RH)\tFrame\n";
        }
        SwitchOn();
    }

    // Seeds both generators afresh from the same option, so a restart repeats the same
    // transmissions for the same call times. The truth file stays open and later frames are added
    // to it.
    void SwitchOn() {
        // Independent streams: adding errors to a flight changes nothing else about it.
        Noise = Random(Options.Seed * 0x9E3779B97F4A7C15ull + 1);
        Errors = Random(Options.Seed * 0xD1B54A32D192ED03ull + 2);
        BroadcastsLeft = InitialBroadcasts;
        LastBroadcast = 0.0;
        LastTime = 0.0;
        FrameNumber = 0;
    }

    double FlightSeconds() const { return static_cast<double>(Trajectory.size() - 1); }

    // Entry n of the trajectory is the altitude n seconds after launch. With 120 s on the ground,
    // second 130.25 lies a quarter of the way from entry 10 to entry 11. Times before launch give
    // the site, times after landing the last entry.
    double AltitudeAt(double seconds) const {
        const double t = std::clamp(seconds - Options.GroundSeconds, 0.0, FlightSeconds());
        const auto whole = static_cast<std::size_t>(t);
        if (whole + 1 >= Trajectory.size())
            return Trajectory.back();
        return Trajectory[whole] +
               (Trajectory[whole + 1] - Trajectory[whole]) * (t - static_cast<double>(whole));
    }

    // Relative humidity: moist near the ground with a cloud layer, dry above the tropopause.
    double HumidityAt(double altitude) const {
        const double aboveSite = altitude - Options.ElevationMetres;
        double humidity = 70.0 * std::exp(-aboveSite / 3500.0);
        // The half sine is 0 at both edges, so the layer joins without a jump. In its middle, 2250
        // m above the site, 36.8 + 25 gives 61.8 %.
        if (aboveSite > 1500.0 && aboveSite < 3000.0)
            humidity += 25.0 * std::sin((aboveSite - 1500.0) / 1500.0 * std::numbers::pi);
        return std::clamp(humidity, 3.0, 98.0);
    }

    // Changes state when it starts a new pair; NextTransmission counts the broadcasts down. With a
    // 30 s interval and the last broadcast started at second 20, the next pair begins with the
    // first transmission from second 50 on, if that is still before launch.
    bool BroadcastDue(double seconds) {
        if (BroadcastsLeft > 0)
            return true;
        // A pair, so that detection that started late still sees two alike.
        if (Options.RebroadcastSeconds > 0.0 && seconds < Options.GroundSeconds &&
            seconds - LastBroadcast >= Options.RebroadcastSeconds) {
            BroadcastsLeft = 2;
            return true;
        }
        return false;
    }

    std::string DataFrame(double seconds) {
        const double altitude = AltitudeAt(seconds);
        const AtmosphereState air = StandardAtmosphere(altitude);
        const double temperature = KelvinToCelsius(air.TemperatureKelvin);
        const double humidity = HumidityAt(altitude);
        TChannelArray<double> readings;
        for (int channel = FirstChannel; channel <= LastChannel; ++channel)
            readings[channel] = Reading(channel, seconds, temperature, air.PressureMbar, humidity);
        std::string frame = EncodeDataFrame(Config, readings);
        // Counted after encoding, so the first frame after switch-on carries number 0.
        ++FrameNumber;
        if (Truth.is_open()) {
            char line[160];
            std::snprintf(line, sizeof(line), "%.3f\t%.1f\t%.3f\t%.2f\t%.1f\t", seconds, altitude,
                          air.PressureMbar, temperature, humidity);
            // The frame is written as it was before corruption, beside values without sensor
            // noise.
            Truth << line << frame << '\n' << std::flush;
        }
        return frame;
    }

    double Reading(int channel, double seconds, double temperature, double pressure, double humidity) {
        const bool primary = channel == Config.TemperaturePrimary || channel == Config.PressurePrimary ||
                             channel == Config.HumidityPrimary;
        switch (Config.ChannelTypes[channel]) {
        case ctTemperature:
            // A second thermometer sits inside the insulated box.
            return primary ? temperature + Noise.Normal(0.1) : 15.0 + 0.3 * temperature + Noise.Normal(0.1);
        case ctPressure:
            return pressure * (1.0 + Noise.Normal(0.001));
        case ctHumidity:
            return std::clamp(humidity + Noise.Normal(0.5), 1.0, 100.0);
        case ctVoltage:
            // The floor is reached after 0.7 / 0.00004 = 17500 s; noise is added afterwards and
            // can dip below it.
            return std::max(BatteryStartVolts - BatteryDrainPerSecond * seconds, 2.6) + Noise.Normal(0.002);
        case ctFrequency:
            // A frequency-output sensor whose oscillator drifts with the cold.
            return 8000.0 + 12.0 * temperature + Noise.Normal(2.0);
        case ctParallelByte:
            return static_cast<double>(FrameNumber % 256);
        case ctCustom:
            return static_cast<double>(FrameNumber);
        default:
            return ErrorValue;
        }
    }

    std::string Corrupted(const std::string& text) {
        if (Options.ErrorRate <= 0.0)
            return text;
        std::string heard;
        for (char c : text) {
            // At a rate of 0.02, about 1 % of the characters are lost and 1 % misheard, the
            // slashes included.
            if (Errors.Uniform() >= Options.ErrorRate)
                heard += c;
            else if (Errors.Uniform() < 0.5)
                heard += Misheard(c, Errors);
        }
        return heard;
    }
};

SondeSimulator::SondeSimulator(const SimulatorOptions& options) : Self(std::make_unique<Impl>(options)) {}

// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
SondeSimulator::~SondeSimulator() = default;

std::string SondeSimulator::NextTransmission(double secondsSinceSwitchOn) {
    Self->LastTime = secondsSinceSwitchOn;
    std::string body;
    if (Self->BroadcastDue(secondsSinceSwitchOn)) {
        --Self->BroadcastsLeft;
        Self->LastBroadcast = secondsSinceSwitchOn;
        body = Self->Broadcast;
    } else {
        body = Self->DataFrame(secondsSinceSwitchOn);
    }
    return Self->Corrupted("/" + body + "/");
}

void SondeSimulator::Restart() {
    Self->SwitchOn();
}

// Judged by the start time of the latest transmission asked for, not by a clock, so it turns true
// only once one has started at or after the landing.
bool SondeSimulator::Landed() const {
    return Self->LastTime >= Self->Options.GroundSeconds + Self->FlightSeconds();
}

std::string SondeSimulator::CanonicalConfig() const {
    return Self->Broadcast;
}
