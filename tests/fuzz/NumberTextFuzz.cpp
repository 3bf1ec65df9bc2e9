// Number texts: the reader agrees with a reference reader built from a regular expression and
// strtod, and the general form reads back to the value within its 15 digits.
#include "codec/CommonUtilities.h"
#include "tests/fuzz/FuzzInput.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

namespace {

// Blanks, sign, digits with an optional separator (a digit or the separator at least; a lone
// separator reads as 0), optional exponent, blanks; overflow is refused and underflow reads towards zero.
bool ReferenceRead(const std::string& text, char separator, double& value) {
    static const std::regex point(R"(^ *[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]*)([eE][+-]?[0-9]+)? *$)");
    static const std::regex comma(R"(^ *[+-]?([0-9]+(,[0-9]*)?|,[0-9]*)([eE][+-]?[0-9]+)? *$)");
    if (text.find('\0') != std::string::npos || !std::regex_match(text, separator == '.' ? point : comma))
        return false;
    std::string c = text;
    std::replace(c.begin(), c.end(), ',', '.');
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", nullptr);
    const double result = strtod_l(c.c_str(), nullptr, posix);
    if (std::isinf(result))
        return false;
    value = result;
    return true;
}

bool SameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256)
        return 0; // the grammar has nothing to find in long texts that short ones do not show
    const std::string text = AsText(data, size);
    for (const char separator : {'.', ','}) {
        TFormatSettings settings;
        settings.DecimalSeparator = std::string(1, separator);
        double expected = 0.0, actual = 0.0;
        const bool reference = ReferenceRead(text, separator, expected);
        const bool read = TryStrToFloat(text, actual, settings);
        FUZZ_CHECK(read == reference);
        FUZZ_CHECK(!read || SameDouble(actual, expected));
    }
    if (size == sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data, sizeof value);
        // Fifteen digits round the largest doubles up past the range, so their texts read as overflow.
        if (!std::isfinite(value) || std::fabs(value) >= 1.79769313486231e308)
            return 0;
        TFormatSettings settings;
        double back = 0.0;
        FUZZ_CHECK(TryStrToFloat(FloatToStrGeneral(value, settings), back, settings));
        FUZZ_CHECK(std::fabs(back - value) <= 1e-14 * std::fabs(value));
        FUZZ_CHECK(TryStrToFloat(FloatToStrFixed(value, 3, settings), back, settings));
    }
    return 0;
}
