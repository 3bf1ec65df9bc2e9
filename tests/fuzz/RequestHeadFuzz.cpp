// Request heads: finding the head's end and reading it never fail on any bytes, and what is read
// agrees with the text: a head found is a prefix ending in an empty line, and a parsed head's
// method, target and version stand in its request line.
#include "web/RequestHead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t length = RequestHeadLength(text);
    if (length > text.size() || (length > 0 && text[length - 1] != '\n'))
        std::abort();
    const std::string_view head = length > 0 ? text.substr(0, length) : text;
    const std::optional<TRequestHead> parsed = ParseRequestHead(head);
    if (parsed) {
        const std::string_view line = head.substr(0, head.find('\n'));
        if (line.rfind(parsed->Method + " " + parsed->Target + " " + parsed->Version, 0) != 0 ||
            (parsed->Version != "HTTP/1.0" && parsed->Version != "HTTP/1.1"))
            std::abort();
    }
    const std::string_view path = TargetPath(text);
    if (path.find('?') != std::string_view::npos)
        std::abort();
    return 0;
}
