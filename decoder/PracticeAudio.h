// `caldrine-cw practice`: a simulated sonde heard as a receiver would hear it, made in real time and
// decoded like a sound card, so that a class can practise without a sonde or a receiver.
#pragma once

#include "decoder/SondeSimulator.h"
#include "decoder/audio/KeyedTone.h"
#include "decoder/audio/SampleSource.h"

#include <chrono>
#include <memory>
#include <vector>

struct PracticeOptions {
    SimulatorOptions Sonde;
    KeyedToneOptions Tone;
    double Speedup = 1.0;      // the flight runs this many times faster than the keying
    double SinceSeconds = 0.0; // the sonde was switched on this long ago: what it sent before is not heard
};

class PracticeSource : public SampleSource {
public:
    // Raises the simulator's errors.
    explicit PracticeSource(const PracticeOptions& options);
    double SampleRate() const override;
    // Waits until the samples are due in real time; 0 when a signal interrupted the wait.
    std::size_t Read(std::span<float> out) override;

private:
    void KeyNext();

    PracticeOptions Options;
    SondeSimulator Sonde;
    KeyedTone Tone;
    double SondeSeconds{0.0}; // the sonde's time at the start of the next transmission
    std::vector<float> Audio;
    std::size_t Next = 0;
    std::uint64_t Given = 0;
    std::chrono::steady_clock::time_point Start;
};
