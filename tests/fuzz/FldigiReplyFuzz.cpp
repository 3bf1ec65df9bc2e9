// A reply from fldigi: its value is read, or the reply is refused with std::runtime_error.
#include "decoder/audio/FldigiBridge.h"
#include "tests/fuzz/FuzzInput.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::string value = XmlRpcResponseValue(AsText(data, size));
        FUZZ_CHECK(value.size() <= size);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
