// JSON numbers and strings.
#include "web/Json.h"

#include <array>
#include <charconv>
#include <cmath>

// Appends JSON numbers and strings to the end of the caller's string and leaves its earlier text
// alone, so a document is built piece by piece with the caller supplying the brackets and commas.
void AppendJsonNumber(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 64> digits{};
    // to_chars writes no terminating zero, so the view below takes its end from result.ptr.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string_view text(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    // "-0.0" would show a minus sign for a value that rounds to zero.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
    out += text;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
        // characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    out += '"';
}
