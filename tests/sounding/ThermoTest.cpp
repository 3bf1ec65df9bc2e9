// Thermodynamic functions against published values: textbook tables and documented examples of
// a widely used meteorological library.
#include "sounding/Thermo.h"
#include "sounding/DisplayUnits.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

using namespace thermo;

namespace {

// One row of the table: Value is the result under test, already worked out when the row is built,
// so the thermo functions run while the parameters are generated and the test body only compares.
// Tolerance is absolute and in the unit of Expected, which differs from row to row: hPa for a
// vapour pressure, kelvin for a potential temperature.
struct TReference {
    const char* Name;
    double Value;
    double Expected;
    double Tolerance;
};

// GoogleTest finds this overload through the namespace of TReference, so it must stay beside the
// struct; without it a parameter would be printed as raw bytes.
void PrintTo(const TReference& c, std::ostream* out) {
    *out << c.Name;
}

class ThermoReference : public ::testing::TestWithParam<TReference> {};

// A NaN result fails here too, because no NaN difference lies within a tolerance. Potential
// temperatures are in kelvin and the other temperatures in Celsius: -0.15 degC is 273 K, which
// brought from 800 to 1000 hPa gives 290.97 K.
TEST_P(ThermoReference, MatchesPublishedValue) {
    const TReference& c = GetParam();
    EXPECT_NEAR(c.Value, c.Expected, c.Tolerance) << c.Name;
}

// Saturation vapour pressure over water from the Smithsonian tables (hPa); dew points, mixing
// ratios, potential temperatures, equivalent potential temperature, dry and moist adiabats from
// MetPy's documented examples.
INSTANTIATE_TEST_SUITE_P(
    Published, ThermoReference,
    ::testing::Values(
        TReference{"es(-20 C)", SaturationVapourPressure(-20.0), 1.2540, 0.01},
        TReference{"es(0 C)", SaturationVapourPressure(0.0), 6.1121, 0.005},
        TReference{"es(20 C)", SaturationVapourPressure(20.0), 23.389, 0.05},
        TReference{"es(30 C)", SaturationVapourPressure(30.0), 42.467, 0.1},
        TReference{"dew point of 10 C, 50 %", DewPoint(10.0, 50.0), 0.0537, 0.01},
        TReference{"mixing ratio of 25 hPa at 1000 hPa", MixingRatio(25.0, 1000.0), 15.9476, 0.01},
        TReference{"theta of 0 C at 800 hPa", PotentialTemperature(-0.15, 800.0), 290.9722, 0.01},
        TReference{"theta-e of 20/18 C at 850 hPa", EquivalentPotentialTemperature(20.0, 18.0, 850.0), 353.94,
                   0.1},
        TReference{"dry adiabat 15 C 1000 to 925 hPa", DryAdiabatTemperature(288.15, 925.0), 8.6525, 0.01},
        TReference{"dry adiabat 15 C 1000 to 700 hPa", DryAdiabatTemperature(288.15, 700.0), -12.9179, 0.01},
        TReference{"moist adiabat 5 C 925 to 850 hPa", MoistAdiabatTemperature(5.0, 925.0, 850.0), 0.9964,
                   0.05},
        TReference{"moist adiabat 5 C 925 to 500 hPa", MoistAdiabatTemperature(5.0, 925.0, 500.0), -28.389,
                   0.2},
        TReference{"moist adiabat 5 C 925 to 200 hPa", MoistAdiabatTemperature(5.0, 925.0, 200.0), -83.343,
                   0.3},
        TReference{"LCL pressure of 33/28 C at 943 hPa", LiftingCondensationLevel(33.0, 28.0, 943.0).Pressure,
                   877.56, 0.5},
        TReference{"LCL temperature of 33/28 C at 943 hPa",
                   LiftingCondensationLevel(33.0, 28.0, 943.0).Temperature, 26.773, 0.05},
        TReference{"LCL pressure of 25/10 C at 1000 hPa",
                   LiftingCondensationLevel(25.0, 10.0, 1000.0).Pressure, 801.14, 0.5},
        TReference{"LCL temperature of 25/10 C at 1000 hPa",
                   LiftingCondensationLevel(25.0, 10.0, 1000.0).Temperature, 6.73, 0.05}),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

TEST(Thermo, InversesAgree) {
    // The mixing-ratio line through a dew point gives that dew point back, and the moist adiabat
    // integrated down and up again returns to its start.
    for (const double dew : {-40.0, -10.0, 0.0, 12.5, 25.0}) {
        // Both directions must use the same saturation curve and the same pressure, which is why
        // the tolerance can be as tight as 1e-9.
        const double r = SaturationMixingRatio(dew, 850.0);
        EXPECT_NEAR(MixingRatioLineTemperature(r, 850.0), dew, 1e-9);
        // Air 7 degrees warmer than its dew point, with the humidity that makes this so: for a dew
        // point of 0 degC about 6.11 / 10.0 hPa, or 61 %.
        EXPECT_NEAR(
            DewPoint(dew + 7.0, 100.0 * SaturationVapourPressure(dew) / SaturationVapourPressure(dew + 7.0)),
            dew, 1e-9);
    }
    // The inner call goes to the lower pressure and the outer one back, so both directions of
    // integration are exercised; step errors add up over the two, hence the wider tolerance.
    EXPECT_NEAR(MoistAdiabatTemperature(MoistAdiabatTemperature(20.0, 1000.0, 300.0), 300.0, 1000.0), 20.0,
                0.01);
    // One temperature comes back for each pressure, in the order given. The 500 hPa value must not
    // depend on the stops at 850 and 700 hPa.
    const std::vector<double> profile = MoistAdiabat(5.0, 925.0, {850.0, 700.0, 500.0});
    // An assertion rather than an expectation, since profile[2] is read next.
    ASSERT_EQ(profile.size(), 3u);
    EXPECT_NEAR(profile[2], MoistAdiabatTemperature(5.0, 925.0, 500.0), 0.01);
}

// NaN stands for "no value" throughout, so a missing or impossible input must come out as NaN and
// not as a plausible number or an infinity.
TEST(Thermo, ImpossibleInputsGiveNaN) {
    EXPECT_TRUE(std::isnan(DewPoint(20.0, 0.0)));
    EXPECT_TRUE(std::isnan(DewPoint(20.0, NAN)));
    EXPECT_TRUE(std::isnan(DewPoint(NAN, 50.0)));
    EXPECT_TRUE(std::isnan(MixingRatio(10.0, 0.0)));
    EXPECT_TRUE(std::isnan(MixingRatio(10.0, 5.0))); // vapour pressure above the total
    EXPECT_TRUE(std::isnan(PotentialTemperature(20.0, -1.0)));
    EXPECT_TRUE(std::isnan(EquivalentPotentialTemperature(20.0, NAN, 850.0)));
    EXPECT_TRUE(std::isnan(LiftingCondensationLevel(20.0, NAN, 1000.0).Pressure));
    EXPECT_TRUE(std::isnan(MoistAdiabatTemperature(20.0, 1000.0, 0.0)));
}

// A dew point above the temperature, 16 against 15 degC, counts as saturated: the parcel needs no
// lift, so its own pressure and temperature come back unchanged.
TEST(Thermo, SaturatedAirCondensesWhereItStarts) {
    const TLcl lcl = LiftingCondensationLevel(15.0, 16.0, 990.0);
    EXPECT_DOUBLE_EQ(lcl.Pressure, 990.0);
    EXPECT_DOUBLE_EQ(lcl.Temperature, 15.0);
}

// Fixed points pin the factors and the round trips pin the inverses: the two temperature scales
// meet at -40, and 11000 m / 0.3048 is 36089.24 ft.
TEST(DisplayUnits, KnownEquivalents) {
    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(-40.0), -40.0);
    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(100.0), 212.0);
    EXPECT_NEAR(FahrenheitToCelsius(CelsiusToFahrenheit(-56.5)), -56.5, 1e-12);
    EXPECT_NEAR(MetresToFeet(11000.0), 36089.24, 0.01);
    EXPECT_NEAR(HectopascalsToInchesOfMercury(1013.25), 29.921, 0.001);
    EXPECT_NEAR(InchesOfMercuryToHectopascals(HectopascalsToInchesOfMercury(250.0)), 250.0, 1e-9);
    EXPECT_NEAR(FeetToMetres(MetresToFeet(1234.5)), 1234.5, 1e-9);
}

} // namespace
