// The sonde's channel: the carrier mixed down, filtered to 1.4 kHz each side (a receiver's audio passband)
// and decimated to an audio rate by liquid-dsp's oscillator and decimating filters, then put at a steady tone
// as a receiver's audio so that the Morse chain takes it as it takes a sound card's.
#pragma once

#include "decoder/sdr/IqSource.h"

#include <liquid/liquid.h>

#include <array>
#include <span>
#include <vector>

class NarrowChannel {
public:
    NarrowChannel(double inputRate, double toneHz);
    ~NarrowChannel();
    NarrowChannel(const NarrowChannel&) = delete;
    NarrowChannel& operator=(const NarrowChannel&) = delete;

    double OutputRate() const;
    // The carrier's frequency from the input's centre as the search follows it; the channel's own loop
    // corrects what is left, and the audio's tone stays where it is.
    void SetCarrier(double hz);
    // The carrier's frequency read from the channel every quarter second while it is keyed, since the
    // last call, each with the key-down energy it rests on.
    struct Reading {
        double Hz = 0.0;
        double Weight = 0.0;
    };
    std::vector<Reading> TakeReadings();
    // Appends the audio of `in` to `audio`.
    void Push(std::span<const IqSample> in, std::vector<float>& audio);

private:
    double InputRate;
    unsigned First;  // decimation of the first stage (1: none)
    unsigned Second; // of the channel filter
    nco_crcf Down = nullptr;
    nco_crcf Up = nullptr;
    firdecim_crcf Wide = nullptr;
    firdecim_crcf Narrow = nullptr;
    std::vector<IqSample> Mixed;
    std::size_t MixedUsed = 0;
    std::vector<IqSample> Middle;
    std::size_t MiddleUsed = 0;
    std::vector<IqSample> Out;
    // The carrier's frequency measured by the phase turn between short averages of the channel, summed
    // while the carrier is keyed: near the best a receiver can do, where a spectrum's peak is coarse.
    void Measure(std::span<const IqSample> samples);
    void TakeReading();
    static constexpr std::size_t LongLagBlocks = 8; // the finer of the turns, over this many blocks
    double Carrier = 0.0;
    std::size_t BlockFill = 0;
    IqSample BlockSum{};
    std::array<IqSample, LongLagBlocks + 1> Blocks{}; // the latest block sums, the oldest at BlockIndex
    std::size_t BlockIndex = 0;
    struct TurnSum {
        IqSample Sum{};
        float Weight = 0.0f; // of the turns' sizes
        void Add(IqSample turn);
    };
    TurnSum Short, Long;
    double TunedSum = 0.0; // the tuning changes as the search follows: its mean over a reading counts
    std::size_t BlockCount = 0;
    std::vector<Reading> Turns;
};
