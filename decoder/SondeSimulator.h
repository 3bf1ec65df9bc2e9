// A simulated Ulvane in flight: what it transmits, frame by frame, from switch-on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SimulatorOptions {
    std::string Config = "4BR:TPUVNNNF"; // any configuration string the codec accepts
    double ElevationMetres = 0.0;        // launch site
    std::uint64_t Seed = 1;
    double GroundSeconds = 120.0;    // on the ground after switch-on, before the launch
    double RebroadcastSeconds = 0.0; // while on the ground, repeat the broadcast pair this often; 0: off
    double ErrorRate = 0.0;          // fraction of characters replaced or dropped (a weak signal)
    std::string TruthFile;           // when set, one tab-separated truth line per data frame
};

class SondeSimulator {
public:
    // Raises EUlvaneConfigStringError for a bad configuration string.
    explicit SondeSimulator(const SimulatorOptions& options);
    ~SondeSimulator();
    SondeSimulator(const SondeSimulator&) = delete;
    SondeSimulator& operator=(const SondeSimulator&) = delete;

    // The next transmission, "/" + broadcast or frame + "/", as the sonde sends it when its
    // transmission starts the given number of seconds after switch-on (the caller advances the
    // time by how long keying the previous transmission took). With an error rate set, the text
    // is already corrupted as a weak signal would deliver it.
    std::string NextTransmission(double secondsSinceSwitchOn);
    // Switches the sonde off and on again: broadcasts and flight start over.
    void Restart();
    // True once the sonde has landed after its descent.
    bool Landed() const;
    // The configuration string in the canonical form the sonde broadcasts.
    std::string CanonicalConfig() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
