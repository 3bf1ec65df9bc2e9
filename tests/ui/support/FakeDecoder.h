// A decoder for window tests: the exchange-library test double, loaded beside the test program, whose
// symbol queue the test fills, and the main window's receiver maker pointed at it.
#pragma once

#include "ui/FormMain.h"

#include <cstdint>
#include <string>

class TFakeDecoder {
public:
    // Loads the double (failing the test clearly when it has not been built) and empties its queue.
    TFakeDecoder();
    ~TFakeDecoder();
    TFakeDecoder(const TFakeDecoder&) = delete;
    TFakeDecoder& operator=(const TFakeDecoder&) = delete;

    // Characters the decoder will hand out at the next polls, in order.
    void Send(const std::string& text);
    std::string LibraryPath() const { return Path; }

private:
    std::string Path;
    void* Handle = nullptr;
    void (*Queue)(const std::int32_t*, std::int32_t) = nullptr;
};

// Chooses how main windows created while it lives open their decoder link; restores the default after.
class TScopedReceiverFactory {
public:
    explicit TScopedReceiverFactory(TReceiverFactory factory);
    ~TScopedReceiverFactory();
    TScopedReceiverFactory(const TScopedReceiverFactory&) = delete;
    TScopedReceiverFactory& operator=(const TScopedReceiverFactory&) = delete;

    // A link through the library at path.
    static TReceiverFactory Library(const std::string& path);
    // No link: the constructor fails as it does when the decoder library is missing.
    static TReceiverFactory Missing();

private:
    TReceiverFactory Saved;
};
