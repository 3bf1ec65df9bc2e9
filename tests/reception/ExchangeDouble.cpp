// A stand-in for the decoder's exchange library whose symbol queue the tests fill.
#include "tests/reception/ExchangeDouble.h"

#include <deque>

namespace {

// Queue, InitResult and InitArgument live once per loaded copy of the library, so the tests'
// controls and the decoder link must share the same copy.
std::deque<std::int32_t> Queue;
std::int32_t InitResult = 1;
std::int32_t InitArgument = -1;

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t _DxsoftExchangeInit(std::int32_t mode) {
    // Recorded before the answer is given, so a refused init leaves its argument behind too.
    InitArgument = mode;
    return InitResult;
}

__attribute__((visibility("default"))) std::int32_t _DxsoftGetSymFromRxBuffer() {
    // -1 means nothing is waiting, so a queued -1 would read as the end of the buffer.
    if (Queue.empty())
        return -1;
    const std::int32_t symbol = Queue.front();
    Queue.pop_front();
    return symbol;
}

__attribute__((visibility("default"))) void ExchangeDoubleReset(std::int32_t initResult) {
    Queue.clear();
    InitResult = initResult;
    InitArgument = -1;
}

__attribute__((visibility("default"))) void ExchangeDoubleQueue(const std::int32_t* symbols,
                                                                std::int32_t count) {
    // Appends a copy, so symbols queued in several calls come out as one stream.
    Queue.insert(Queue.end(), symbols, symbols + count);
}

__attribute__((visibility("default"))) std::int32_t ExchangeDoubleInitArgument() {
    return InitArgument;
}

__attribute__((visibility("default"))) std::int32_t ExchangeDoubleQueuedCount() {
    return static_cast<std::int32_t>(Queue.size());
}
}
