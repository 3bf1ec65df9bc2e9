// The program's end of the status channel: the decoder's newest status, and the program's wishes that
// every decoder it reaches is told, also one started again after the last one died.
#pragma once

#include "exchange/ExchangeClient.h"
#include "exchange/StatusChannel.h"

#include <cstdint>
#include <optional>
#include <string>

class StatusClient {
public:
    explicit StatusClient(std::string socketPath,
                          ExchangeClient::Clock clock = std::chrono::steady_clock::now);

    // Reads what the decoder sent; gives the newest valid status, if one came. Never blocks; looks for a
    // decoder at most once a second while none is connected. Sends the wishes to a decoder newly reached.
    std::optional<DecoderStatus> Poll();
    // The flight's configuration and the tone to follow (0: search), for this decoder and every later one.
    void SetConfiguration(const std::string& configuration);
    void SetTone(double toneHz);

    bool Connected() const { return Link.Connected(); }
    // Lines dropped as invalid or too long: a decoder of another version, or damage.
    std::uint64_t Dropped() const { return Invalid + Lines.Oversized(); }
    // Lines whose radio part alone was bad and dropped.
    std::uint64_t DroppedRadio() const { return InvalidRadio; }

private:
    void SendWishes();

    ExchangeClient Link;
    LineSplitter Lines;
    std::uint64_t Invalid = 0;
    std::uint64_t InvalidRadio = 0;
    DecoderRequest Wishes;
    std::uint64_t ToldConnection = 0; // the connection that has been sent the wishes
    bool Unsent = false;              // wishes changed since they were last sent
};
