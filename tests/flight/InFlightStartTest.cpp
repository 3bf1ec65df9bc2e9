// Telling a capture begun in flight from one on the ground.
#include "flight/InFlightStart.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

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
