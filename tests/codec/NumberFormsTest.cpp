// The general, fixed and long time forms, the number grammar and date-time encoding.
#include "codec/CommonUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

// Only the decimal separator differs from the defaults, so a failure in a test that uses this
// points at separator handling.
TFormatSettings WithSeparator(const std::string& separator) {
    TFormatSettings settings;
    settings.DecimalSeparator = separator;
    return settings;
}

const TFormatSettings Point = WithSeparator(".");

struct TGeneralRow {
    double Value;
    const char* Text;
};

TEST(NumberForms, GeneralForm) {
    // At most 15 significant digits are written, positionally from 0.0001 up to but not including
    // 1E15, otherwise with an exponent that has no plus sign. The choice is made after rounding:
    // 999999999999999.9 rounds up to 1E15 and so takes the exponent form. Negative zero loses its
    // sign.
    const TGeneralRow rows[] = {
        {39784.6543210648, "39784.6543210648"},
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.0001, "0.0001"},
        {0.000123456, "0.000123456"},
        {0.00005, "5E-5"},
        {-1.5e-10, "-1.5E-10"},
        {0.00009999999999999995, "0.0001"}, // rounds up into the positional range
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {123456789012345.5, "123456789012346"}, // halves go away from zero, not to even
        {123456789012344.5, "123456789012345"},
        {-123456789012344.5, "-123456789012345"},
        {123456789012345.49, "123456789012345"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const TGeneralRow& row : rows)
        EXPECT_EQ(FloatToStrGeneral(row.Value, Point), row.Text) << row.Text;
    // The separator has to be applied in the exponent form as well as in the positional one.
    EXPECT_EQ(FloatToStrGeneral(-1.25e-7, WithSeparator(",")), "-1,25E-7");
    EXPECT_EQ(FloatToStrGeneral(39784.5, WithSeparator(",")), "39784,5");
}

struct TFixedRow {
    double Value;
    int Decimals;
    const char* Text;
};

TEST(NumberForms, FixedForm) {
    // Rounding is done once, on the exact binary value, with halves away from zero: 0.3125 gives
    // 0.313, but 0.285 is stored slightly below the half and gives 0.28. Rounding to 15 digits
    // first would turn it into 0.29. Digits past the fifteenth are written as zeros, as in
    // 123456789.1234570000. A result of only zeros drops its minus, and from 1E15 on the general
    // form takes over.
    const TFixedRow rows[] = {
        {0.3125, 3, "0.313"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {3.5, 0, "4"},
        {-0.04, 1, "0.0"},
        {-0.06, 1, "-0.1"},
        {-0.0, 2, "0.00"},
        {0.0, 0, "0"},
        {-0.0004, 3, "0.000"},
        {-0.0005, 3, "-0.001"},
        {0.00005, 3, "0.000"},
        {1e-300, 2, "0.00"},
        {1.005, 2, "1.00"}, // just below the half: the double is 1.00499999999999989...
        {0.285, 2, "0.28"},
        {1138.669, 1, "1138.7"},
        {19.85, 0, "20"},
        {3.3, 3, "3.300"},
        {999.9996, 3, "1000.000"},
        {9.95, 1, "9.9"}, // 9.949999999999999289...
        {123456789.123456789, 10, "123456789.1234570000"},
        {0.1 + 0.2, 17, "0.30000000000000000"},
        {999999999999999.0, 2, "999999999999999.00"},
        {999999999999999.9, 0, "1E15"},
        {1e15, 0, "1E15"},
        {-1e20, 3, "-1E20"},
        {12345678.9, 3, "12345678.900"},
    };
    for (const TFixedRow& row : rows)
        EXPECT_EQ(FloatToStrFixed(row.Value, row.Decimals, Point), row.Text) << row.Text;
    EXPECT_EQ(FloatToStrFixed(0.9765625, 3, WithSeparator(",")), "0,977");
    // A separator may be longer than one character, so it has to be inserted as a string.
    EXPECT_EQ(FloatToStrFixed(-15.484, 2, WithSeparator("<>")), "-15<>48");
}

// Both designators are set even for a 24-hour clock, where the rows below expect them to be left
// out.
TFormatSettings Clock(bool twelveHour, bool leadingZero, bool designatorFirst, const std::string& separator) {
    TFormatSettings settings;
    settings.TwelveHourClock = twelveHour;
    settings.HourLeadingZero = leadingZero;
    settings.DesignatorFirst = designatorFirst;
    settings.TimeSeparator = separator;
    settings.TimeAMString = "AM";
    settings.TimePMString = "PM";
    return settings;
}

// Adds the time of day as a fraction of 86400 seconds: 15:42:13 is 56533 / 86400. It suits days
// from 0 up; before day 0 the fraction counts by magnitude, so adding it would give another time.
double AtTime(double days, int hour, int minute, double seconds) {
    return days + ((hour * 60 + minute) * 60 + seconds) / 86400.0;
}

TEST(NumberForms, LongTimeForm) {
    const TFormatSettings h24 = Clock(false, true, false, ":");
    const TFormatSettings h12 = Clock(true, false, false, ":");
    // Settings is a reference, and some rows bind it to a temporary from Clock. Braced aggregate
    // initialisation extends the life of those temporaries to that of rows; giving the struct a
    // constructor would end that and leave them dangling.
    const struct {
        double DateTime;
        const TFormatSettings& Settings;
        const char* Text;
    } rows[] = {
        {39784.6543210648, h24, "15:42:13"},
        {39784.6543210648, h12, "3:42:13 PM"},
        {39784.0, h24, "00:00:00"},
        {39784.0, h12, "12:00:00 AM"},
        {39784.5, h12, "12:00:00 PM"},
        {AtTime(39784, 11, 59, 59.4), h12, "11:59:59 AM"},
        {AtTime(0, 15, 42, 13.9994), h24, "15:42:13"},
        {AtTime(0, 15, 42, 13.9996), h24, "15:42:14"}, // rounded to the millisecond first
        {AtTime(0, 23, 59, 59.9995), h24, "00:00:00"},
        {AtTime(45000, 23, 59, 59.9996), h12, "12:00:00 AM"},
        {AtTime(45000, 23, 59, 59.9994), h24, "23:59:59"},
        {-1.25, h24, "06:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), h24, "00:00:00"},
        {AtTime(7, 9, 5, 3), Clock(false, false, false, "."), "9.05.03"},
        {AtTime(7, 21, 5, 3), Clock(true, true, true, "h"), "PM 09h05h03"},
        {AtTime(7, 21, 5, 3), Clock(false, false, false, ":"), "21:05:03"},
    };
    // Times are rounded to the millisecond and then cut to whole seconds: 13.9994 becomes 13.999
    // and shows 13, while 13.9996 becomes 14.000 and shows 14. Rounding up at the end of a day
    // wraps to midnight. For -1.25 the fraction counts by magnitude, giving 06:00:00, and NaN
    // shows as midnight.
    for (const auto& row : rows)
        EXPECT_EQ(TimeToStrLong(row.DateTime, row.Settings), row.Text) << row.Text;
    // Without a locale's word, the fallback is a 12-hour clock with lower-case designators.
    EXPECT_EQ(TimeToStrLong(39784.6543210648, TFormatSettings{}), "3:42:13 pm");
}

struct TGrammarRow {
    const char* Text;
    bool Valid;
    double Value;
};

// Accepted are surrounding blanks (not tabs), one sign, digits with at most one separator, and an
// exponent that has at least one digit. A separator alone counts as zero, so ".e5" is valid where
// "e5" is not. Thousands separators, hex and the words for NaN and infinity are refused. A value
// too small becomes 0; one too large is an error.
TEST(NumberForms, StrToFloatGrammar) {
    const TGrammarRow rows[] = {
        {"1", true, 1},
        {"  1  ", true, 1},
        {"+7", true, 7},
        {"-7", true, -7},
        {".", true, 0},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"-.5", true, -0.5},
        {"0012", true, 12},
        {"1e3", true, 1000},
        {"1E+3", true, 1000},
        {"1.5e-2", true, 0.015},
        {"  -0.25E1 ", true, -2.5},
        {"1e-400", true, 0},
        {"1.7976931348623157e308", true, 1.7976931348623157e308},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"1.2.3", false, 0},
        {"1-2", false, 0},
        {"1,5", false, 0},
        {"1,000", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {".e5", true, 0},
        {"1 2", false, 0},
        {"+-1", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"0x10", false, 0},
        {"\t1", false, 0},
        {"1.5f", false, 0},
        {"1e400", false, 0},
        {"-1e400", false, 0},
        {"1.8e308", false, 0},
    };
    for (const TGrammarRow& row : rows) {
        SCOPED_TRACE('"' + std::string(row.Text) + '"');
        // No row expects 42, so finding it afterwards shows that the output was not written.
        double value = 42;
        EXPECT_EQ(TryStrToFloat(row.Text, value, Point), row.Valid);
        EXPECT_EQ(value, row.Valid ? row.Value : 42); // untouched on failure
        if (row.Valid)
            EXPECT_EQ(StrToFloat(row.Text, Point), row.Value);
        else
            EXPECT_THROW(StrToFloat(row.Text, Point), EConvertError);
    }
    // Size decides, not length: 400 nines overflow a double, while 400 zeros before a 1 are still
    // 1.
    EXPECT_THROW(StrToFloat(std::string(400, '9'), Point), EConvertError);
    EXPECT_EQ(StrToFloat(std::string(400, '0') + "1", Point), 1.0);
}

TEST(NumberForms, StrToFloatUsesTheGivenSeparator) {
    const TFormatSettings comma = WithSeparator(",");
    EXPECT_EQ(StrToFloat("1,5", comma), 1.5);
    EXPECT_EQ(StrToFloat(",", comma), 0.0);
    EXPECT_THROW(StrToFloat("1.5", comma), EConvertError);
    // The two-character separator is matched whole: -1.25 times 10 is -12.5.
    EXPECT_EQ(StrToFloat("-1<>25E1", WithSeparator("<>")), -12.5);

    // StrToFloatSystem takes no settings argument and reads the current ones, so the comma has to
    // be installed for it.
    const ScopedFormatSettings scope(comma);
    EXPECT_EQ(StrToFloatSystem("2,5"), 2.5);
    EXPECT_THROW(StrToFloatSystem("2.5"), EConvertError);
}

TEST(NumberForms, DateTimeEncoding) {
    // Day 0 is 30 December 1899. Before it the fraction still counts forward through the day but
    // by magnitude, so 6:00 on the 29th is day -1 with 0.25 attached, -1.25 and not -0.75.
    EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(EncodeDateTime({100, 1, 1, 0, 0, 0, 0}), -657434.0);
    EXPECT_EQ(EncodeDateTime({9999, 12, 31, 0, 0, 0, 0}), 2958465.0);
    EXPECT_EQ(EncodeDateTime({2008, 12, 2, 12, 0, 0, 0}), 39784.5);
    EXPECT_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);

    // The fraction 0.6543210648 of 86400 seconds is about 56533.339999, so the milliseconds must
    // be rounded to 340; cutting them off would give 339.
    const TDateTimeParts parts = DecodeDateTime(39784.6543210648);
    EXPECT_EQ(parts.Year, 2008);
    EXPECT_EQ(parts.Month, 12);
    EXPECT_EQ(parts.Day, 2);
    EXPECT_EQ(parts.Hour, 15);
    EXPECT_EQ(parts.Minute, 42);
    EXPECT_EQ(parts.Second, 13);
    EXPECT_EQ(parts.Millisecond, 340);

    // The last millisecond of a leap day checks that rounding on the way back neither loses it nor
    // carries into March.
    const TDateTimeParts leap{2024, 2, 29, 23, 59, 59, 999};
    const TDateTimeParts back = DecodeDateTime(EncodeDateTime(leap));
    EXPECT_EQ(
        std::tie(back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second, back.Millisecond),
        std::tie(leap.Year, leap.Month, leap.Day, leap.Hour, leap.Minute, leap.Second, leap.Millisecond));

    // 59.9996 seconds round to 60.000, and the carry has to run through minute and hour into the
    // date, giving midnight on the 3rd.
    const TDateTimeParts rolled = DecodeDateTime(AtTime(39784, 23, 59, 59.9996));
    EXPECT_EQ(rolled.Day, 3);
    EXPECT_EQ(rolled.Hour, 0);
    EXPECT_EQ(rolled.Millisecond, 0);

    // Each entry breaks a single part: a leap day in an ordinary year, month 13, year 0, hour 24
    // and second 60.
    for (const TDateTimeParts& bad :
         {TDateTimeParts{2023, 2, 29}, TDateTimeParts{2023, 13, 1}, TDateTimeParts{0, 1, 1},
          TDateTimeParts{2023, 1, 1, 24}, TDateTimeParts{2023, 1, 1, 0, 0, 60}}) {
        try {
            EncodeDateTime(bad);
            ADD_FAILURE() << "accepted " << bad.Year << '-' << bad.Month << '-' << bad.Day;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid date or time");
        }
    }
    // NaN needs its own case because each ordered comparison with it is false, so a range check
    // that only looks for values outside the limits would let it through.
    for (double outside : {3e6, -7e5, 1e300, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(DecodeDateTime(outside), EConvertError) << outside;
    // Today's number changes, so only the lack of a time of day can be checked.
    const double today = Date();
    EXPECT_EQ(today, std::trunc(today));
}

} // namespace
