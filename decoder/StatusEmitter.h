// The decoder program's end of the status channel: about ten lines a second of what it hears (tone,
// signal, input level, a spectrum row for the waterfall, frame counts), and the program's requests.
#pragma once

#include "decoder/CharacterServer.h"
#include "exchange/StatusChannel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Bins of the spectrum row and the frequency they reach.
inline constexpr std::size_t SpectrumBins = 256;
inline constexpr double SpectrumHighHz = 3000.0;

// The power spectrum of the newest audio in evenly spaced bins from 0 Hz, in dB of full scale: a full
// scale sine reads 0 dB in its bin.
class SpectrumRow {
public:
    SpectrumRow(double sampleRate, std::size_t bins = SpectrumBins, double highHz = SpectrumHighHz);
    ~SpectrumRow();
    SpectrumRow(const SpectrumRow&) = delete;
    SpectrumRow& operator=(const SpectrumRow&) = delete;

    void Push(std::span<const float> samples);
    std::vector<float> Row();
    double HighHz() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};

class StatusEmitter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Serves the status socket with the character socket's safety (CharacterServer). Raises
    // std::runtime_error when it cannot listen.
    StatusEmitter(const std::string& socketPath, double sampleRate,
                  Clock clock = std::chrono::steady_clock::now);

    // Takes a block of the input as the decoder got it.
    void Take(std::span<const float> block);
    // True when the next line is due (a tenth of a second after the last one).
    bool Due() const;
    // Sends the decoder's part of the status; the input level, clipping and spectrum are added here.
    void Send(DecoderStatus status);
    // The requests received since the last call, oldest first.
    std::vector<DecoderRequest> TakeRequests();
    // Request lines dropped as invalid or too long.
    std::uint64_t Dropped() const;
    const std::string& Path() const { return Server.Path(); }

private:
    void Receive(std::uint64_t client, std::string_view bytes);

    CharacterServer Server;
    Clock Now;
    SpectrumRow Spectrum;
    std::chrono::steady_clock::time_point LastSent{};
    float Peak = 0.0f;
    std::uint64_t Clipped = 0;
    std::map<std::uint64_t, LineSplitter> Clients; // each client's unfinished line
    std::vector<DecoderRequest> Requests;
    std::uint64_t Invalid = 0;
    std::uint64_t OversizedOfGone = 0; // of clients that went away
};
