// Helpers the sonde record's parts share: hexadecimal digits and numbers in the system's format.
#pragma once

#include "codec/CommonUtilities.h"

#include <string>

namespace UlvaneDigits {

inline bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Bad items are routine in received frames and saved rows; reading them without exceptions keeps
// decoding cheap.
inline bool TryReadSystemNumber(const std::string& text, double& value) {
    return TryStrToFloat(text, value, GetSystemFormatSettings());
}

} // namespace UlvaneDigits
