// Decimal digits of a double: the general and fixed number texts.
#include "codec/CommonUtilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// A finite non-zero value's decimal expansion: Digits[0] stands for 10^Exponent, and Count digits
// are significant (trailing zeros dropped); Count 0 means the value rounded to zero.
struct TDecimal {
    char Digits[20] = {};
    int Count = 0;
    int Exponent = 0;
    bool Negative = false;
};

void DropTrailingZeros(TDecimal& decimal) {
    while (decimal.Count > 0 && decimal.Digits[decimal.Count - 1] == '0')
        --decimal.Count;
}

// The exact binary value taken to 18 significant digits; every later rounding works on these digits.
TDecimal ExactDigits(double value) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    TDecimal decimal;
    const char* p = text;
    if (*p == '-') {
        decimal.Negative = true;
        ++p;
    }
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            decimal.Digits[decimal.Count++] = *p;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, decimal.Exponent);
    DropTrailingZeros(decimal);
    return decimal;
}

// Keeps `keep` significant digits, halves away from zero; keep <= 0 may round up to one unit of the
// position just above the first digit.
void RoundDigits(TDecimal& decimal, int keep) {
    if (keep >= decimal.Count)
        return;
    if (keep < 0) {
        decimal.Count = 0;
        return;
    }
    const bool roundUp = decimal.Digits[keep] >= '5';
    decimal.Count = keep;
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && decimal.Digits[i] == '9')
            --i;
        if (i < 0) {
            decimal.Digits[0] = '1';
            decimal.Count = 1;
            ++decimal.Exponent;
            return;
        }
        ++decimal.Digits[i];
        decimal.Count = i + 1;
    }
    DropTrailingZeros(decimal);
}

char DigitAtPower(const TDecimal& decimal, int power) {
    const int index = decimal.Exponent - power;
    return (index >= 0 && index < decimal.Count) ? decimal.Digits[index] : '0';
}

// Integer digits (at least one) and `decimals` digits after the separator.
void AppendPositional(std::string& text, const TDecimal& decimal, int decimals,
                      const std::string& separator) {
    if (decimal.Count == 0 || decimal.Exponent < 0)
        text += '0';
    else
        for (int power = decimal.Exponent; power >= 0; --power)
            text += DigitAtPower(decimal, power);
    if (decimals <= 0)
        return;
    text += separator;
    for (int power = -1; power >= -decimals; --power)
        text += DigitAtPower(decimal, power);
}

void AppendScientific(std::string& text, const TDecimal& decimal, const std::string& separator) {
    text += decimal.Digits[0];
    if (decimal.Count > 1) {
        text += separator;
        text.append(decimal.Digits + 1, decimal.Digits + decimal.Count);
    }
    text += 'E';
    if (decimal.Exponent < 0)
        text += '-';
    text += std::to_string(std::abs(decimal.Exponent));
}

const char* NonFiniteText(double value) {
    if (std::isnan(value))
        return "NAN";
    return value > 0 ? "INF" : "-INF";
}

constexpr int Precision = 15;

} // namespace

std::string FloatToStrGeneral(double value, const TFormatSettings& settings) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    if (value == 0.0)
        return "0";
    TDecimal decimal = ExactDigits(value);
    RoundDigits(decimal, Precision);
    std::string text = decimal.Negative ? "-" : "";
    if (decimal.Exponent < -4 || decimal.Exponent >= Precision)
        AppendScientific(text, decimal, settings.DecimalSeparator);
    else
        AppendPositional(text, decimal, std::max(0, decimal.Count - 1 - decimal.Exponent),
                         settings.DecimalSeparator);
    return text;
}

std::string FloatToStrFixed(double value, int decimals, const TFormatSettings& settings) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    decimals = std::max(0, decimals);
    TDecimal decimal;
    if (value != 0.0) {
        decimal = ExactDigits(value);
        RoundDigits(decimal, std::min(Precision, decimal.Exponent + 1 + decimals));
    }
    if (decimal.Count > 0 && decimal.Exponent >= Precision)
        return FloatToStrGeneral(value, settings);
    std::string text = (decimal.Negative && decimal.Count > 0) ? "-" : "";
    AppendPositional(text, decimal, decimals, settings.DecimalSeparator);
    return text;
}
