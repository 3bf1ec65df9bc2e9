// What caldrine-cw sends: a simulated sonde, a text, or the frames of a recorded flight.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/Transmitter.h"

#include <cstdint>
#include <fstream>
#include <memory>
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

// A text file read piece by piece as it is sent, so that its size does not matter.
class TextFileSource : public CharacterSource {
public:
    // Raises std::runtime_error when the file cannot be read.
    explicit TextFileSource(const std::string& path);
    std::string Next(double) override;
    void Restart() override;
    std::uintmax_t Size() const { return FileSize; }

private:
    std::string Path;
    std::ifstream File;
    std::uintmax_t FileSize = 0;
};

// The whole of a text file, or of standard input for "-". Raises std::runtime_error.
std::string ReadText(const std::string& path);
// What the text command sends: standard input ("-") read whole, a file piece by piece; its size
// in characters goes to `size`.
std::unique_ptr<CharacterSource> OpenText(const std::string& path, std::uintmax_t& size);
// "/" + frame + "/ " for the frame text that ends every data line of a flight data file.
std::vector<std::string> ReadRecordedFrames(const std::string& path);
