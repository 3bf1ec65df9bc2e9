// The link to the decoder's exchange library and the assembly of frames from its character stream.
#pragma once

#include "codec/UlvaneEdu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the exchange library is looked for, in order: beside the program (a build tree), then in the
// program's private library folder of an installed tree, found from the program's own folder so that the
// tree works at any prefix; last the bare name, for the loader's search path.
std::vector<std::string> ExchangeLibraryCandidates(const std::string& programFolder);

class TUlvaneReceiver {
public:
    // Loads libdxsoftex.so (the first of ExchangeLibraryCandidates that exists) and opens the exchange;
    // raises ECwGetError "Error connecting to CWGet" when that fails.
    TUlvaneReceiver();
    // The same with an explicit library path.
    explicit TUlvaneReceiver(const std::string& libraryPath);
    ~TUlvaneReceiver();
    TUlvaneReceiver(const TUlvaneReceiver&) = delete;
    TUlvaneReceiver& operator=(const TUlvaneReceiver&) = delete;

    void FlushRxBuffer();
    // Drains the decoder, cuts complete frames and decodes each under the template.
    void Poll(const TUlvaneResult& templateRecord, TUlvaneResultList& records, std::string& receivedText);

    // The local clock; tests replace it to stamp frames with known times.
    std::function<double()> Clock;

    const std::string& GetPendingText() const { return PendingText; }

private:
    // Resolves the exports and opens the exchange; releases the library and raises on failure.
    void Open(void* handle);
    std::unique_ptr<TUlvaneResult> DecodeFrame(const TUlvaneResult& templateRecord,
                                               const std::string& frame) const;

    bool Connected = false;
    void* LibraryHandle = nullptr;
    std::int32_t (*ExchangeInitProc)(std::int32_t) = nullptr;
    std::int32_t (*GetSymProc)() = nullptr;
    std::string PendingText;
    double FrameTime = 0.0;
};
