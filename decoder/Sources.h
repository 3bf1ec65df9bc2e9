// What caldrine-cw sends: a simulated sonde, a text, or the frames of a recorded flight.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/Transmitter.h"

#include <string>
#include <vector>

// The simulated sonde, with a word gap after every transmission as a decoder prints it.
class SimulatedSonde : public CharacterSource {
public:
    explicit SimulatedSonde(const SimulatorOptions& options) : Sonde(options) {}
    std::string Next(double secondsSinceStart) override {
        return Sonde.NextTransmission(secondsSinceStart) + " ";
    }
    void Restart() override { Sonde.Restart(); }
    const SondeSimulator& Simulator() const { return Sonde; }

private:
    SondeSimulator Sonde;
};

// A fixed list of transmissions, sent once.
class RecordedSource : public CharacterSource {
public:
    explicit RecordedSource(std::vector<std::string> transmissions)
        : Transmissions(std::move(transmissions)) {}
    std::string Next(double) override {
        return Index < Transmissions.size() ? Transmissions[Index++] : std::string();
    }
    void Restart() override { Index = 0; }
    std::size_t Count() const { return Transmissions.size(); }

private:
    std::vector<std::string> Transmissions;
    std::size_t Index = 0;
};

// The whole of a text file, or of standard input for "-". Raises std::runtime_error.
std::string ReadText(const std::string& path);
// "/" + frame + "/ " for the frame text that ends every data line of a flight data file.
std::vector<std::string> ReadRecordedFrames(const std::string& path);
