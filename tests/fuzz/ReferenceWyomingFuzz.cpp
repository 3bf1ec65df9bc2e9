// The stations' text list reader: any bytes give a sounding that holds together or its own error.
#include "tests/fuzz/ReferenceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        CheckReference(ReadWyomingText(AsText(data, size)));
    } catch (const EReferenceError&) {
    }
    return 0;
}
