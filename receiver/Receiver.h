// The program's receiver: a decoder that already listens, or one started and supervised for the chosen
// source, and the status channel to it. Shared by the windows and the headless capture; polled by their
// timers.
#pragma once

#include "exchange/StatusClient.h"
#include "receiver/DecoderSupervisor.h"
#include "receiver/ReceiverSettings.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Receiver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    enum class Outcome {
        Listening, // a decoder already listened: it is used as it is
        Started,   // a decoder was started for the settings
        External,  // the user starts the decoder: none is started
        Failed,    // the decoder could not be started; the message says why
    };

    Receiver(std::string exchangeSocketPath, std::string decoderProgram,
             const Clock& clock = std::chrono::steady_clock::now);

    // Stops the decoder this program started, if any, then starts one for the settings unless another
    // decoder already listens or the source is External. `message` tells a failure.
    Outcome Apply(const ReceiverSettings& settings, std::string& message);
    // True once the character socket accepts a connection; waits at most `limit` for it.
    bool WaitUntilListening(std::chrono::milliseconds limit) const;
    // The decoder's messages and state changes since the last call; reads the newest status.
    std::vector<SupervisorEvent> Tick();
    // The newest status; none when the decoder sent none for two seconds (an older decoder sends none).
    const std::optional<DecoderStatus>& Status() const { return Newest; }
    // Grows by one with every status received: a caller sees whether the last Tick brought one.
    std::uint64_t StatusCount() const { return Received; }

    // Told to this decoder and every later one.
    void SetConfiguration(const std::string& configuration) { Channel.SetConfiguration(configuration); }
    void SetTone(double toneHz) { Channel.SetTone(toneHz); }

    // The settings of the last Apply and what it did: where the frames come from.
    const ReceiverSettings& Applied() const { return Settings; }
    Outcome LastOutcome() const { return Result; }

    bool Supervising() const { return Child.Supervising(); }
    pid_t DecoderPid() const { return Child.Pid(); }
    std::uint64_t DroppedStatusLines() const { return Channel.Dropped(); }
    const std::string& SocketPath() const { return ExchangePath; }

private:
    Outcome Start(const ReceiverSettings& settings, std::string& message);

    std::string ExchangePath;
    Clock Now;
    ReceiverSettings Settings;
    Outcome Result = Outcome::External;
    DecoderSupervisor Child;
    StatusClient Channel;
    std::optional<DecoderStatus> Newest;
    std::chrono::steady_clock::time_point NewestAt{};
    std::uint64_t Received = 0;
};
