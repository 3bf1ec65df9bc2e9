// An exchange library that lacks the symbol export: opening the link must fail and release it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t _DxsoftExchangeInit(std::int32_t) {
    return 1;
}
