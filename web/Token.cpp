// The share token: random bits from getrandom, compared in constant time.
#include "web/Token.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/random.h>
#include <system_error>

// Makes the token as hex text from kernel random bytes and checks a given one against it.
std::string NewShareToken() {
    std::array<std::uint8_t, 16> bits{};
    std::size_t filled = 0;
    while (filled < bits.size()) {
        // getrandom may be interrupted or return fewer bytes than asked for, so the loop continues
        // behind those already filled.
        const ssize_t got = getrandom(bits.data() + filled, bits.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "No random numbers for the share token");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t byte : bits) {
        // High half first: the byte 0xa7 becomes "a7".
        token.push_back(Digits[byte >> 4]);
        token.push_back(Digits[byte & 0x0f]);
    }
    return token;
}

bool TokensEqual(std::string_view given, std::string_view expected) {
    // A wrong length counts as a difference from the start, yet the loop still runs over the whole
    // expected token, with zeros standing in where the given one is too short.
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(i < given.size() ? given[i] : 0) ^
                      static_cast<unsigned char>(expected[i]);
    return difference == 0;
}
