// Reading status lines and telling the decoder the program's wishes.
#include "exchange/StatusClient.h"

#include <utility>

// Keeps the decoder told of the program's wishes while gathering its newest status. Wishes stay
// stored after sending, and both setters and each poll go through SendWishes, which repeats them
// whenever the link's connection count differs from the one last told.
StatusClient::StatusClient(std::string socketPath, ExchangeClient::Clock clock)
    : Link(std::move(socketPath), std::move(clock)) {
    Link.Open(true);
}

std::optional<DecoderStatus> StatusClient::Poll() {
    const std::string bytes = Link.TakeAvailable();
    std::optional<DecoderStatus> newest;
    for (const std::string& line : Lines.Add(bytes)) {
        if (auto status = ParseStatusLine(line)) {
            InvalidRadio += status->RadioDropped ? 1 : 0;
            newest = std::move(status);
        } else
            ++Invalid;
    }
    SendWishes();
    return newest;
}

void StatusClient::SetConfiguration(const std::string& configuration) {
    Wishes.Configuration = configuration;
    Unsent = true;
    SendWishes();
}

void StatusClient::SetTone(double toneHz) {
    Wishes.ToneHz = toneHz;
    Unsent = true;
    SendWishes();
}

void StatusClient::SendWishes() {
    // Nothing goes out while disconnected; the wishes wait for a later Poll.
    if (!Link.Connected() || (!Unsent && ToldConnection == Link.Connections()))
        return;
    if (!Wishes.Configuration && !Wishes.ToneHz) {
        ToldConnection = Link.Connections();
        return;
    }
    // A failed send leaves both markers as they were, so the next call tries again.
    if (Link.Send(RequestLine(Wishes))) {
        ToldConnection = Link.Connections();
        Unsent = false;
    }
}
