// Text crossing from the plain C++ layers (UTF-8 std::string) into Qt.
#pragma once

#include <QString>
#include <string>

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
