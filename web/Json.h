// The few JSON forms the page needs: numbers without locale, strings escaped.
#pragma once

#include <string>
#include <string_view>

// The number with that many decimals, "." whatever the locale; null when not finite.
void AppendJsonNumber(std::string& out, double value, int decimals);
// The text in double quotes, with quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);
