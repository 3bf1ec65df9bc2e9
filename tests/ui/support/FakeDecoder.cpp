// The fake decoder: dlopen of the exchange-library double shares its state with the receiver's handle.
#include "FakeDecoder.h"

#include <QCoreApplication>
#include <dlfcn.h>
#include <stdexcept>
#include <vector>

// Drives a decoder double for tests and points main windows at it. The constructor loads the
// library, looks up its reset and queue functions and resets it, so that Send finds a valid Queue
// pointer. The scoped factory swaps the shared receiver factory and puts the saved one back when
// destroyed, so nested scopes must end in reverse order.
TFakeDecoder::TFakeDecoder()
    : Path(
          (QCoreApplication::applicationDirPath() + QStringLiteral("/libexchange_double.so")).toStdString()) {
    Handle = dlopen(Path.c_str(), RTLD_NOW);
    if (Handle == nullptr)
        throw std::runtime_error(
            "The exchange library double is missing (build the target exchange_double): " +
            std::string(dlerror()));
    using TReset = void (*)(std::int32_t);
    auto reset = reinterpret_cast<TReset>(dlsym(Handle, "ExchangeDoubleReset"));
    Queue =
        reinterpret_cast<void (*)(const std::int32_t*, std::int32_t)>(dlsym(Handle, "ExchangeDoubleQueue"));
    if (reset == nullptr || Queue == nullptr)
        throw std::runtime_error("The exchange library double lacks its controls: " + Path);
    reset(1);
}

TFakeDecoder::~TFakeDecoder() {
    dlclose(Handle);
}

void TFakeDecoder::Send(const std::string& text) {
    std::vector<std::int32_t> symbols;
    // Going through unsigned char keeps a byte such as 0xB0 at 176, where a signed char would give
    // -80.
    for (const char c : text)
        symbols.push_back(static_cast<unsigned char>(c));
    Queue(symbols.data(), static_cast<std::int32_t>(symbols.size()));
}

TScopedReceiverFactory::TScopedReceiverFactory(TReceiverFactory factory) : Saved(ReceiverFactory()) {
    ReceiverFactory() = std::move(factory);
}

TScopedReceiverFactory::~TScopedReceiverFactory() {
    ReceiverFactory() = std::move(Saved);
}

TReceiverFactory TScopedReceiverFactory::Library(const std::string& path) {
    return [path] { return std::make_unique<TUlvaneReceiver>(path); };
}

TReceiverFactory TScopedReceiverFactory::Missing() {
    return []() -> std::unique_ptr<TUlvaneReceiver> { throw ECwGetError("Error connecting to CWGet"); };
}
