// The standard atmosphere both ways, and telling a capture begun in flight from one on the ground.
#include "flight/InFlightStart.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(StandardAtmosphere, PressureAtAltitudeAndBack) {
    struct TCase {
        double Altitude; // m, geometric
        double Pressure; // hPa, from the published tables
    };
    const TCase cases[] = {{-200.0, 1037.3},  {0.0, 1013.25},    {150.0, 995.4},   {5000.0, 540.48},
                           {11019.0, 226.32}, {16000.0, 103.53}, {20063.0, 54.75}, {30000.0, 11.97}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Altitude);
        EXPECT_NEAR(StandardPressureAt(c.Altitude), c.Pressure, 0.001 * c.Pressure);
        EXPECT_NEAR(StandardAltitudeOf(StandardPressureAt(c.Altitude)), c.Altitude, 0.01);
    }
    EXPECT_TRUE(std::isnan(StandardAltitudeOf(0.0)));
    EXPECT_TRUE(std::isnan(StandardAltitudeOf(std::nan(""))));
}

TEST(InFlightStart, FarFromTheGroundsPressureIsAFlight) {
    EXPECT_TRUE(BegunInFlight(150.0, 527.7));
    EXPECT_TRUE(BegunInFlight(2000.0, 1000.0)); // a wrong elevation says so as well
    EXPECT_FALSE(BegunInFlight(150.0, 1030.0)); // a deep high
    EXPECT_FALSE(BegunInFlight(150.0, 960.0));  // a deep low
    EXPECT_FALSE(BegunInFlight(150.0, std::nan("")));

    // Begun on the ground: the elevation, whatever the pressure; in flight: the pressure's height.
    EXPECT_DOUBLE_EQ(StartAltitude(150.0, false, 527.7), 150.0);
    EXPECT_NEAR(StartAltitude(150.0, true, 527.7), 5179.0, 5.0);
    EXPECT_DOUBLE_EQ(StartAltitude(150.0, true, std::nan("")), 150.0);

    EXPECT_EQ(InFlightWarning(150.0, 990.0, false), "");
    const std::string ground = InFlightWarning(150.0, 527.7, false);
    EXPECT_NE(ground.find("527.7 mbar"), std::string::npos) << ground;
    EXPECT_NE(ground.find("already flying"), std::string::npos) << ground;
    const std::string flying = InFlightWarning(5179.0, 527.7, true);
    EXPECT_NE(flying.find("began in flight"), std::string::npos) << flying;
}

} // namespace
