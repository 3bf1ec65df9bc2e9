// The standard-levels table against values worked out by hand and from the standard atmosphere's tables.
#include "sounding/StandardLevels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(StandardLevels, InterpolatesInLogPressure) {
    // Between 1000 hPa (100 m) and 800 hPa (2000 m), 850 hPa lies ln(1000/850) / ln(1000/800) =
    // 0.72832 of the way up: 1483.8 m, where a linear interpolation in pressure would give 1525 m.
    const std::vector<TProfilePoint> profile = {{1000.0, 100.0}, {900.0, NoValue}, {800.0, 2000.0}};
    EXPECT_NEAR(InterpolateInLogPressure(profile, 850.0), 1483.8, 0.1);
    EXPECT_DOUBLE_EQ(InterpolateInLogPressure(profile, 800.0), 2000.0);
    const std::vector<TProfilePoint> downwards = {{800.0, 2000.0}, {1000.0, 100.0}};
    EXPECT_NEAR(InterpolateInLogPressure(downwards, 850.0), 1483.8, 0.1);
    // Never beyond the ends, never through a missing value alone.
    EXPECT_TRUE(std::isnan(InterpolateInLogPressure(profile, 1013.0)));
    EXPECT_TRUE(std::isnan(InterpolateInLogPressure(profile, 700.0)));
    EXPECT_TRUE(std::isnan(InterpolateInLogPressure(std::vector<TProfilePoint>{{900.0, NoValue}}, 900.0)));
}

// Climbs from 1000 to 480 hPa with a burst and a warm descent row that must not count.
TSounding HandFlight() {
    const double t0 = 46372.5 * 86400.0;
    const std::vector<TSoundingSample> rows = {
        {t0, 100.0, 15.0, 1000.0, 50.0},         {t0 + 600, 2000.0, 5.0, 800.0, 50.0},
        {t0 + 1200, 5000.0, -15.0, 550.0, 50.0}, {t0 + 1500, 6000.0, -20.0, 480.0, 50.0},
        {t0 + 1800, 1100.0, 30.0, 890.0, 50.0},
    };
    TSounding sounding;
    sounding.Append(rows);
    sounding.Finish();
    return sounding;
}

TEST(StandardLevels, FlightAgainstTheStandardAtmosphere) {
    const std::vector<TLevelComparison> table =
        CompareAtStandardLevels(HandFlight(), StandardAtmosphereSounding());
    std::vector<double> pressures;
    for (const TLevelComparison& level : table)
        pressures.push_back(level.Pressure);
    EXPECT_EQ(pressures, (std::vector<double>{1000.0, 925.0, 850.0, 700.0, 500.0}));

    const TLevelComparison& at850 = table[2];
    EXPECT_NEAR(at850.Flight.Height, 1483.8, 0.1);
    EXPECT_NEAR(at850.Flight.Temperature, 7.717, 0.01);
    // 850 hPa in the standard atmosphere's tables: 1457 m, 5.5 degC, no dew point.
    EXPECT_NEAR(at850.Reference.Height, 1457.0, 2.0);
    EXPECT_NEAR(at850.Reference.Temperature, 5.53, 0.05);
    EXPECT_TRUE(std::isnan(at850.Reference.DewPoint));
    EXPECT_NEAR(at850.Difference.Temperature, at850.Flight.Temperature - at850.Reference.Temperature, 1e-9);
    EXPECT_NEAR(at850.Difference.Height, 26.8, 2.0);
    EXPECT_TRUE(std::isnan(at850.Difference.DewPoint));
    // 500 hPa, between 550 and 480 hPa: 5000 + ln(550/500) / ln(550/480) x 1000 m = 5700.1 m;
    // the standard atmosphere has 5574 m geopotential there, 5579 m geometric, and -21.2 degC.
    EXPECT_NEAR(table[4].Flight.Height, 5700.1, 0.1);
    EXPECT_NEAR(table[4].Reference.Height, 5579.0, 2.0);
    EXPECT_NEAR(table[4].Reference.Temperature, -21.2, 0.05);
}

TEST(StandardLevels, OnlyWhereBothReachAndFlightAloneWithoutReference) {
    TReferenceSounding station{
        "Station", "12Z", {{900.0, 1000.0, 8.0, 2.0, NoValue}, {600.0, 4200.0, -12.0, -20.0, NoValue}}};
    const std::vector<TLevelComparison> both = CompareAtStandardLevels(HandFlight(), station);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Pressure, 850.0);
    EXPECT_EQ(both[1].Pressure, 700.0);
    EXPECT_TRUE(std::isfinite(both[0].Difference.DewPoint));

    const std::vector<TLevelComparison> alone = CompareAtStandardLevels(HandFlight(), {});
    ASSERT_EQ(alone.size(), 5u);
    EXPECT_TRUE(std::isnan(alone[0].Reference.Temperature));
    EXPECT_TRUE(std::isnan(alone[0].Difference.Temperature));
}

TEST(StandardLevels, CsvHasNamedColumnsAndEmptyGaps) {
    std::ostringstream out;
    WriteStandardLevelsCsv(out, CompareAtStandardLevels(HandFlight(), {}));
    std::istringstream in(out.str());
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header.rfind("Pressure (hPa),Flight height (m),Flight temperature (degC),", 0), 0u) << header;
    EXPECT_EQ(first.substr(0, first.find(',', first.find(',', first.find(',') + 1) + 1)), "1000,100.0,15.00");
    EXPECT_EQ(first.substr(first.size() - 7), ",,,,,,\r") << first;
}

} // namespace
