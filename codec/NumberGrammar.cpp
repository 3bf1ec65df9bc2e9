// The grammar of a decimal number text and its conversion to a double.
#include "codec/CommonUtilities.h"
#include "codec/LocaleHandle.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

using caldrine_codec_detail::OpenLocale;
using caldrine_codec_detail::TLocaleHandle;

// Checks a decimal number text against a fixed grammar and converts it to a double without
// depending on the program's current locale. NormalisedNumber walks the text once, each step
// moving the index on, and rewrites it with '.' and 'e'. TryStrToFloat hands that spelling to
// std::from_chars and falls back on strtod_l under the C locale when an error is reported. It
// answers a refused text with false, which StrToFloat turns into an exception.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(const std::string& text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

std::size_t SkipSpaces(const std::string& text, std::size_t i) {
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// The C-locale spelling of a text that follows the grammar, or "" when it does not.
std::string NormalisedNumber(const std::string& text, const std::string& separator) {
    std::string number;
    std::size_t i = SkipSpaces(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    std::size_t end = SkipDigits(text, i);
    const bool hasIntegerDigits = end > i;
    number.append(text, i, end - i);
    i = end;
    bool hasSeparator = false;
    if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
        hasSeparator = true;
        i += separator.size();
        end = SkipDigits(text, i);
        // Digits before the separator are optional, so a zero stands in for them: with ',' as the
        // separator, "-,5" becomes "-0.5".
        if (!hasIntegerDigits)
            number += '0';
        number += '.';
        number.append(text, i, end - i);
        i = end;
    }
    if (!hasIntegerDigits && !hasSeparator)
        return "";
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            number += text[i++];
        end = SkipDigits(text, i);
        // An exponent mark needs at least one digit after it, so "1e+" is refused as a whole and
        // not read as 1.
        if (end == i)
            return "";
        number.append(text, i, end - i);
        i = end;
    }
    if (SkipSpaces(text, i) != text.size())
        return "";
    return number;
}

locale_t CLocale() {
    static const TLocaleHandle locale = OpenLocale("C");
    return locale.get();
}

} // namespace

bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings) {
    const std::string number = NormalisedNumber(text, settings.DecimalSeparator);
    if (number.empty())
        return false;
    double result = 0.0;
    // std::from_chars takes a leading '-' but no '+', so the '+' is stepped over. The text is
    // known not to be empty here.
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    if (std::from_chars(first, number.data() + number.size(), result).ec != std::errc()) {
        // Out of range either way; strtod tells overflow (refused) from underflow (towards zero).
        result = strtod_l(number.c_str(), nullptr, CLocale());
        if (std::isinf(result))
            return false;
    }
    // The caller's variable is written on success alone, so a default put there beforehand
    // survives a refused text.
    value = result;
    return true;
}

double StrToFloat(const std::string& text, const TFormatSettings& settings) {
    double value = 0.0;
    if (!TryStrToFloat(text, value, settings))
        throw EConvertError("\"" + text + "\" is not a valid floating point value");
    return value;
}

double StrToFloatSystem(const std::string& text) {
    return StrToFloat(text, GetSystemFormatSettings());
}
