// The bridge from fldigi: its XML-RPC method rx.get_data, polled over HTTP, gives the characters it has
// decoded since the last call.
#pragma once

#include "decoder/CharacterServer.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class FldigiClient {
public:
    FldigiClient(std::string host, int port);

    // One call of rx.get_data: the new characters. Raises std::runtime_error when fldigi is not there
    // or answers with something else than the data.
    std::string FetchNewCharacters();
    std::string Address() const;

private:
    std::string Host;
    int Port;
};

// The value of an XML-RPC method response: a <base64> value decoded, a <string> (or untyped) value with
// its character entities resolved. Raises std::runtime_error for a fault or a malformed response.
std::string XmlRpcResponseValue(const std::string& body);

struct RelayOptions {
    std::chrono::milliseconds Interval{1000};
    bool Echo = false;
    std::FILE* EchoTo = stdout;
    std::FILE* MessagesTo = stderr; // says when fldigi is missing and when it answers again
    std::function<bool()> Stop = [] { return false; };
};

// Polls fldigi once per interval and sends the new characters to the server until Stop() says so; while
// fldigi is not there it says so once and keeps trying. Returns the number of characters sent.
std::size_t RelayFldigi(FldigiClient& client, CharacterServer& server, const RelayOptions& options);
