// Text crossing from the plain C++ layers (UTF-8 std::string) into Qt.
#pragma once

#include <QLocale>
#include <QString>
#include <string>

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The locale's decimal separator where it is one byte, for the plain C++ number texts; a point otherwise.
inline char DecimalPointOf(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    return point.size() == 1 && point.front().unicode() < 0x80 ? static_cast<char>(point.front().unicode())
                                                               : '.';
}
