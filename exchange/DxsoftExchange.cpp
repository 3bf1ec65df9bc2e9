// The two exports of libdxsoftex.so, the exchange library that hands the decoder's characters over.
#include "exchange/ExchangeClient.h"
#include "exchange/SocketPath.h"

#include <cstdint>
#include <memory>

namespace {

// The library serves one caller thread, as the exchange it stands in for does.
std::unique_ptr<ExchangeClient> Client;

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t _DxsoftExchangeInit(std::int32_t mode) {
    if (mode != 1)
        return 0;
    Client = std::make_unique<ExchangeClient>(ExchangeSocketPath());
    return Client->Open() ? 1 : 0;
}

__attribute__((visibility("default"))) std::int32_t _DxsoftGetSymFromRxBuffer() {
    return Client ? Client->NextSymbol() : -1;
}
}
