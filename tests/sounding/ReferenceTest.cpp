// Reference soundings from files of every form, bad files refused with a reason, and the side file.
#include "sounding/Reference.h"
#include "tests/datafile/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
    return std::string(SOUNDING_TEST_DATA) + "/reference/" + name;
}

// One file and what must be read from it. Only the first and last levels are compared in full, in
// hPa, metres, degrees Celsius and m/s, whatever units the file uses; Levels catches rows lost or
// added in between.
struct TFormCase {
    const char* File;
    const char* Station;
    const char* Time;
    std::size_t Levels;
    TReferenceLevel First;
    TReferenceLevel Last;
};

class ReferenceForms : public testing::TestWithParam<TFormCase> {};

void ExpectLevel(const TReferenceLevel& actual, const TReferenceLevel& expected) {
    // An expected NaN has to be met by a NaN. The difference alone can't check that, since a
    // comparison with NaN is false and a value rightly missing would fail.
    const auto same = [](double a, double b) {
        return std::isnan(b) ? std::isnan(a) : std::abs(a - b) < 0.01;
    };
    EXPECT_PRED2(same, actual.Pressure, expected.Pressure);
    EXPECT_PRED2(same, actual.Height, expected.Height);
    EXPECT_PRED2(same, actual.Temperature, expected.Temperature);
    EXPECT_PRED2(same, actual.DewPoint, expected.DewPoint);
    EXPECT_PRED2(same, actual.WindSpeed, expected.WindSpeed);
}

TEST_P(ReferenceForms, ReadsStationTimeAndLevels) {
    const TFormCase& c = GetParam();
    const TReferenceSounding reference = LoadReferenceSounding(Fixture(c.File));
    EXPECT_EQ(reference.Station, c.Station);
    EXPECT_EQ(reference.Time, c.Time);
    // Stops the test on a wrong count, because front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(reference.Levels.size(), c.Levels);
    ExpectLevel(reference.Levels.front(), c.First);
    ExpectLevel(reference.Levels.back(), c.Last);
}

// The saved page: title line above the table, the 1000 hPa level below ground (no temperature)
// left out, wind in knots, blank dew point at the top. The plain list with wind in m/s and no title
// line takes station and time from the information block. The CSV has its own units and order of
// columns, a blank dew point, and a time column that is no number.
INSTANTIATE_TEST_SUITE_P(Files, ReferenceForms,
                         testing::Values(TFormCase{"wyoming_knots.html",
                                                   "72520 PIT Pittsburgh",
                                                   "12Z 16 Dec 2026",
                                                   7,
                                                   {978.0, 360.0, 3.2, -0.8, 10 * 0.514444},
                                                   {250.0, 10330.0, -56.3, NoValue, NoValue}},
                                         TFormCase{"wyoming_sped.txt",
                                                   "08001 LERT",
                                                   "261216/0000",
                                                   3,
                                                   {1012.0, 30.0, 12.0, 8.0, 5.0},
                                                   {700.0, 3050.0, -8.0, NoValue, NoValue}},
                                         TFormCase{"reference.csv",
                                                   "School field, launched by the class of 2025",
                                                   "16 Dec 2026 10:00",
                                                   3,
                                                   {1000.0, 100.0, 15.0, 5.0, NoValue},
                                                   {800.0, 2000.0, 0.0, -10.0, NoValue}}),
                         [](const testing::TestParamInfo<TFormCase>& form) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "wyoming_knots.html" becomes "wyoming_knots_html". Names
                             // must stay unique in the suite: two files that differ only in
                             // punctuation would clash.
                             std::string name = form.param.File;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST(ReferenceFile, BadFilesSayWhyAndGiveNothing) {
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Reason;
    };
    const TCase cases[] = {
        {"empty", "", "it is empty"},
        {"prose", "Dear class, the launch is moved to Thursday.\n", "names no pressure column"},
        {"letters in a field", "   PRES   HGHT   TEMP\n 1000.0    101   10.0\n  900.0    900    x.x\n",
         "line 3: \"x.x\" in column TEMP is not a number"},
        {"one level", "pressure,temperature\n1000,15\n", "fewer than two levels"},
        {"Pa taken as hPa", "pressure,temperature\n100000,15\n90000,10\n",
         "line 2: a pressure of 100000 hPa"},
        {"Kelvin taken as Celsius", "pressure,temperature\n1000,288\n900,280\n", "temperature of 288 degC"},
        {"unknown unit", "pressure (psi),temperature\n14.7,15\n", "unit \"psi\""},
        {"no temperature", "pressure,height\n1000,100\n", "names no temperature column"},
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = (folder.Path() / "in.txt").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the load. Each case overwrites the same file, and binary mode keeps the line ends
        // as written.
        std::ofstream(path, std::ios::binary) << c.Text;
        // EXPECT_THROW would not give access to the message, so the exception is caught by hand; a
        // load that returns normally reaches ADD_FAILURE. An exception of another type is not
        // caught here and fails the test through GoogleTest.
        try {
            LoadReferenceSounding(path);
            ADD_FAILURE() << "read";
        } catch (const EReferenceError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find("Nothing was imported"), std::string::npos) << message;
        }
    }
    EXPECT_THROW(LoadReferenceSounding((folder.Path() / "missing.txt").string()), EReferenceError);
    const std::string huge = (folder.Path() / "huge.txt").string();
    // resize_file needs an existing file, so the comma expression first creates an empty one and
    // then yields its path. Growing it to one byte over the limit tests the size check without
    // composing any content.
    std::filesystem::resize_file((std::ofstream(huge), huge), MaxReferenceFileSize + 1);
    EXPECT_THROW(LoadReferenceSounding(huge), EReferenceError);
}

TEST(ReferenceFile, SideFileKeepsTheReferenceBesideTheDataFile) {
    TTempFolder folder;
    const std::string dataFile = (folder.Path() / "flight.txt").string();
    // With no side file present, loading returns an empty reference and does not throw, unlike
    // LoadReferenceSounding on a missing path.
    EXPECT_TRUE(LoadReferenceSideFile(dataFile).Empty());

    const TReferenceSounding reference = LoadReferenceSounding(Fixture("wyoming_knots.html"));
    SaveReferenceSideFile(dataFile, reference);
    EXPECT_FALSE(std::filesystem::exists(dataFile)); // the data file itself is never touched
    const TReferenceSounding back = LoadReferenceSideFile(dataFile);
    EXPECT_EQ(back.Legend(), "72520 PIT Pittsburgh, 12Z 16 Dec 2026");
    // Needed before the loop, which indexes the original levels by the count of those read back.
    // The level comparison also covers the blank dew point and wind of the top level, which must
    // come back as missing and not as zero.
    ASSERT_EQ(back.Levels.size(), reference.Levels.size());
    for (std::size_t i = 0; i < back.Levels.size(); ++i)
        ExpectLevel(back.Levels[i], reference.Levels[i]);

    // Saving an empty reference removes the side file, so the next load finds none.
    SaveReferenceSideFile(dataFile, {});
    EXPECT_FALSE(std::filesystem::exists(ReferenceSideFile(dataFile)));
}

TEST(ReferenceFile, StandardAtmosphereReachesThirtyTwoKilometres) {
    const TReferenceSounding& standard = StandardAtmosphereSounding();
    EXPECT_EQ(standard.Legend(), "Standard atmosphere (1976)");
    EXPECT_NEAR(standard.Levels.front().Pressure, 1013.25, 0.01);
    EXPECT_NEAR(standard.Levels.back().Height, 32000.0, 0.1);
    // The 1976 standard gives 8.89 hPa at 32 km geometric height but 8.68 hPa at 32 km
    // geopotential. The tolerance of 0.05 tells them apart, so the heights of this sounding have
    // to be geometric.
    EXPECT_NEAR(standard.Levels.back().Pressure, 8.89, 0.05);
}

} // namespace
