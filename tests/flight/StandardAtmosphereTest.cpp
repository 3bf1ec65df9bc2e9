// The standard atmosphere both ways, and its temperature, against the published tables.
#include "flight/StandardAtmosphere.h"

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

TEST(StandardAtmosphere, TemperatureFollowsTheLayers) {
    struct TCase {
        double Altitude;    // m, geometric
        double Temperature; // degC, from the published tables
    };
    // The surface, the troposphere, the isothermal layer, and the warming layers above 20 and 32 km.
    const TCase cases[] = {{0.0, 15.0},      {5000.0, -17.47}, {11019.0, -56.5},
                           {16000.0, -56.5}, {25000.0, -51.6}, {32162.0, -44.5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Altitude);
        EXPECT_NEAR(StandardTemperatureAt(c.Altitude), c.Temperature, 0.05);
    }
}

} // namespace
