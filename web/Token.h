// The secret that every shared address carries.
#pragma once

#include <string>
#include <string_view>

// 128 random bits from the kernel's CSPRNG as 32 lower-case hex digits; raises std::system_error
// when the kernel gives none.
std::string NewShareToken();

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool TokensEqual(std::string_view given, std::string_view expected);
