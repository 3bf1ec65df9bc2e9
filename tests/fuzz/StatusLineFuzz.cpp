// Bytes on the status channel, as either side reads them: cut into lines, every line read as a status and as
// a request; what is read back writes and reads again to the same.
#include "exchange/StatusChannel.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineSplitter lines(512);
    for (const std::string& line : lines.Add(AsText(data, size))) {
        FUZZ_CHECK(line.size() <= 512);
        if (const auto status = ParseStatusLine(line)) {
            const std::string again = StatusLine(*status);
            FUZZ_CHECK(ParseStatusLine(std::string_view(again).substr(0, again.size() - 1)).has_value());
        }
        if (const auto request = ParseRequestLine(line)) {
            const std::string again = RequestLine(*request);
            const auto reread = ParseRequestLine(std::string_view(again).substr(0, again.size() - 1));
            FUZZ_CHECK(reread.has_value() && reread->Configuration == request->Configuration);
        }
    }
    return 0;
}
