// Controls of the exchange-library test double: the symbols it will hand out and its init answer.
#pragma once

#include <cstdint>

extern "C" {
// Forgets every queued symbol and recorded call; the init export will answer initResult.
void ExchangeDoubleReset(std::int32_t initResult);
// Queues symbols for _DxsoftGetSymFromRxBuffer, oldest first.
void ExchangeDoubleQueue(const std::int32_t* symbols, std::int32_t count);
// The argument of the last _DxsoftExchangeInit call, or -1 when it was not called.
std::int32_t ExchangeDoubleInitArgument();
std::int32_t ExchangeDoubleQueuedCount();
}
