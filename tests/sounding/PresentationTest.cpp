// The texts a person reads of a sounding: numbers, times, and the summary's items in either units.
#include "sounding/Presentation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// 6 Jul 2009 (as the data file counts days from 30 Dec 1899), plus seconds.
double On6July2009(double seconds) {
    // Times are counted in seconds here, not days, and 40000 is a whole number of days, so the
    // seconds passed in read directly as the time of day.
    return 40000.0 * 86400.0 + seconds;
}

TEST(PresentationTexts, NumbersAndTimes) {
    EXPECT_EQ(FixedText(12.345, 1), "12.3");
    EXPECT_EQ(FixedText(12.35, 2, ','), "12,35");
    // Rounding -0.04 to one decimal gives a negative zero; the text must drop its minus sign.
    EXPECT_EQ(FixedText(-0.04, 1), "0.0");
    EXPECT_EQ(FixedText(123456.0, 0), "123456");
    EXPECT_EQ(FixedText(NAN, 1), "");
    // Rounded to the millisecond first, then the whole seconds, as the data file writes times.
    EXPECT_EQ(ClockText(On6July2009(3723.4)), "01:02:03");
    // 3723.9996 s becomes 3724.000 at the millisecond, hence second 04; cutting straight to whole
    // seconds would give 03.
    EXPECT_EQ(ClockText(On6July2009(3723.9996)), "01:02:04");
    EXPECT_EQ(ClockText(NAN), "");
    EXPECT_EQ(DateText(On6July2009(60.0)), "6 Jul 2009");
    EXPECT_EQ(IsoLocalTime(On6July2009(3723.0)), "2009-07-06 01:02:03");
    EXPECT_EQ(LocalTimeText(On6July2009(3723.0)), "6 Jul 2009 01:02 local time");
    // 3909 s is 1 h, 5 min and 9 s; the hours are not padded, unlike in ClockText.
    EXPECT_EQ(DurationText(3909.0), "1:05:09");
    EXPECT_EQ(DurationText(-1.0), "");
}

std::map<std::string, std::string> Items(const TFlightSummary& summary, const TDisplayUnits& units,
                                         char decimalPoint = '.') {
    // The map loses the order of the items, and a repeated label would keep only its last value,
    // so order is compared on the vectors themselves.
    std::map<std::string, std::string> items;
    for (const TSummaryItem& item : SummaryItems(summary, units, decimalPoint))
        items[item.Label] = item.Value;
    return items;
}

TEST(SummaryItems, SameLabelsAlwaysPlaceholdersForWhatIsNotKnown) {
    const std::vector<TSummaryItem> empty = SummaryItems(TFlightSummary(), TDisplayUnits());
    TFlightSummary full;
    full.LaunchTime = On6July2009(0.0);
    full.LaunchAltitude = 150.0;
    full.MaxAltitude = 30000.0;
    full.MaxAltitudeTime = On6July2009(6000.0);
    // The loop below indexes both lists by the size of the first, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(empty.size(), SummaryItems(full, TDisplayUnits()).size());
    for (std::size_t i = 0; i < empty.size(); ++i)
        EXPECT_EQ(empty[i].Label, SummaryItems(full, TDisplayUnits())[i].Label);
    const auto none = Items(TFlightSummary(), TDisplayUnits());
    EXPECT_EQ(none.at("Warning"), "none");
    EXPECT_EQ(none.at("Launch"), "not yet");
    EXPECT_EQ(none.at("Burst"), "not yet");
    EXPECT_EQ(none.at("Tropopause"), "not found yet");
    EXPECT_EQ(none.at("Mean lapse rate"), "-");
    EXPECT_EQ(none.at("Date"), "-");
    const auto some = Items(full, TDisplayUnits());
    EXPECT_EQ(some.at("Launch"), "00:00:00 at 150 m");
    // 6000 s after midnight is 1 h 40 min.
    EXPECT_EQ(some.at("Highest altitude"), "30000 m at 01:40:00");
    EXPECT_EQ(some.at("Date"), "6 Jul 2009");
}

TEST(SummaryItems, ChosenUnitsAndDecimalSeparator) {
    TFlightSummary summary;
    summary.TropopauseAltitude = 11000.0;
    summary.TropopausePressure = 226.32;
    summary.TropopauseTemperature = -56.5;
    summary.MeanLapseRate = 6.5;
    summary.MeanAscentRate = 5.0;
    summary.MinTemperature = -60.0;
    summary.MinTemperatureAltitude = 12000.0;
    summary.LclPressure = 1013.26;
    // Zero is a known altitude and must print as "0 m", not as a placeholder.
    summary.LclAltitude = 0.0;
    const auto metric = Items(summary, TDisplayUnits());
    EXPECT_EQ(metric.at("Tropopause"), "11000 m, 226.3 mbar, -56.5 \u00b0C");
    EXPECT_EQ(metric.at("Mean lapse rate"), "6.5 K/km");
    EXPECT_EQ(metric.at("Lowest temperature"), "-60.0 \u00b0C at 12000 m");
    EXPECT_EQ(metric.at("Cloud base (LCL)"), "0 m, 1013.3 mbar");
    const TDisplayUnits imperial{TTemperatureUnit::Fahrenheit, TAltitudeUnit::Feet,
                                 TPressureUnit::InchesOfMercury};
    const auto feet = Items(summary, imperial);
    // 11000 m / 0.3048 is 36089 ft, and -56.5 * 1.8 + 32 is -69.7.
    EXPECT_EQ(feet.at("Tropopause"), "36089 ft, 6.683 inHg, -69.7 \u00b0F");
    // A lapse rate is a temperature difference, so the offset of 32 stays out: 6.5 * 1.8 * 0.3048
    // = 3.57, shown as 3.6.
    EXPECT_EQ(feet.at("Mean lapse rate"), "3.6 \u00b0F/1000 ft");
    EXPECT_EQ(feet.at("Mean ascent rate"), "16.4 ft/s");
    EXPECT_EQ(Items(summary, TDisplayUnits(), ',').at("Mean ascent rate"), "5,0 m/s");
}

} // namespace
