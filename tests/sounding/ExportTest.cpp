// The export files, the summary text, safe writing and the command line.
#include "sounding/Export.h"
#include "sounding/Commands.h"
#include "tests/datafile/TempFolder.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed but keeps a carriage return, which is why the CSV header is
    // compared with "\r" at its end. A final line feed adds no empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// On the ground with jitter, a climb with a repeated pressure and a missing temperature, the
// burst and a fall.
TSounding ShortFlight() {
    const double t0 = 46372.5 * 86400.0;
    // Each row holds time, altitude, temperature, pressure and humidity. The first four are on the
    // ground, the highest is 1100 m at 135 s, and the last two belong to the fall.
    std::vector<TSoundingSample> rows = {
        {t0 + 0, 350.0, 12.0, 972.0, 70.0},     {t0 + 15, 360.0, 12.0, 970.9, 70.0},
        {t0 + 30, 345.0, 12.0, 972.4, 70.0},    {t0 + 45, 352.0, 12.0, 971.8, 70.0},
        {t0 + 60, 500.0, 11.0, 954.0, 68.0},    {t0 + 75, 650.0, 10.1, 937.0, 66.0},
        {t0 + 90, 651.0, 10.1, 937.0, 66.0},    {t0 + 105, 800.0, NoValue, 920.4, 64.0},
        {t0 + 120, 950.0, 8.2, 904.0, NoValue}, {t0 + 135, 1100.0, 7.3, 888.0, 60.0},
        {t0 + 200, 700.0, 9.9, 932.0, 62.0},    {t0 + 215, 500.0, 11.0, 954.0, 64.0},
    };
    TSounding sounding;
    sounding.Append(rows);
    return sounding;
}

TEST(SoundingTextList, AscentRowsFromTheLaunchAtFallingPressure) {
    std::ostringstream out;
    WriteSoundingTextList(out, ShortFlight(), "Test flight", 350.0);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Test flight");
    EXPECT_EQ(lines[3], "   PRES   HGHT   TEMP   DWPT   RELH   MIXR   DRCT   SKNT   THTA   THTE   THTV");
    // The launch row (the last on the ground), the climb without the repeated pressure, and nothing
    // of the fall.
    const std::vector<std::string> pressures = {"971.8", "954.0", "937.0", "920.4", "904.0", "888.0"};
    for (std::size_t i = 0; i < pressures.size(); ++i) {
        // Six lines of heading come before the first data row, so lines[9] below is the fourth
        // row, the one at 920.4.
        const std::string& row = lines[6 + i];
        // Eleven columns of seven characters each.
        EXPECT_EQ(row.size(), 77u) << row;
        EXPECT_EQ(row.substr(0, 7), std::string(7 - pressures[i].size(), ' ') + pressures[i]) << row;
        // Columns seven and eight, DRCT and SKNT, start at character 42 and take 14; they stay
        // blank so that the columns after them keep their places.
        EXPECT_EQ(row.substr(42, 14), std::string(14, ' ')) << "no wind: " << row;
    }
    EXPECT_EQ(lines[6 + pressures.size()], "");
    // The row without a temperature keeps its height, pressure and humidity only.
    EXPECT_EQ(lines[9].substr(0, 42), "  920.4    800                   64       ");
    // The last three columns are potential temperatures, which cannot be worked out without a
    // temperature.
    EXPECT_EQ(lines[9].substr(56), std::string(21, ' '));
    EXPECT_EQ(lines[13], "Station information and sounding indices");
    EXPECT_EQ(lines[14], "                          Station elevation: 350.0");
}

TEST(SoundingCsv, EveryRowWithPointDecimalsInAnyLocale) {
    // Numbers must not follow the locale's decimal comma.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::ostringstream out;
    WriteSoundingCsv(out, ShortFlight());
    // Restored before the first assertion, which may leave the test early, so that later tests do
    // not run with a decimal comma. When the German locale is missing, setlocale returns null and
    // changes nothing, so the checks still hold but prove less.
    std::setlocale(LC_ALL, "C");
    if (previous == nullptr)
        GTEST_LOG_(WARNING) << "de_DE.UTF-8 missing; checked in the C locale only";
    const std::vector<std::string> lines = Lines(out.str());
    // The header and all 12 rows: unlike the text list, the CSV keeps the ground rows, the
    // repeated pressure and the fall.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0],
              "Local time,Elapsed time (s),Altitude (m),Pressure (hPa),Temperature (degC),Relative "
              "humidity (%),Dew point (degC),Mixing ratio (g/kg),Potential temperature (K),Virtual "
              "potential temperature (K),Equivalent potential temperature (K),Ascent rate (m/s),Doubtful "
              "values\r");
    // These 65 characters cover the first nine columns. The last of them is 285.15 K brought from
    // 972 to 1000 hPa, which gives 287.47 K.
    EXPECT_EQ(lines[1].substr(0, 65), "2026-12-16 12:00:00,0.0,350.0,972.00,12.00,70.0,6.70,6.342,287.47");
    // Missing temperature: temperature and everything from it empty, humidity kept.
    EXPECT_EQ(lines[8].substr(0, 46), "2026-12-16 12:01:45,105.0,800.0,920.40,,64.0,,");
    // The run of commas comes from the empty fields after the humidity, from the dew point to the
    // equivalent potential temperature.
    EXPECT_NE(lines[8].find(",,,,,"), std::string::npos) << lines[8];
}

TEST(FlightSummaryText, OneLinePerSummaryItem) {
    TFlightSummary s;
    s.FramesReceived = 3;
    s.MaxAltitude = 10000.0;
    // -40 reads the same in Celsius and Fahrenheit, so in the imperial text it is the height that
    // shows the conversion: 10000 m / 0.3048 is 32808 ft.
    s.MinTemperature = -40.0;
    s.MinTemperatureAltitude = 10000.0;
    const std::string metric = FlightSummaryText(s);
    EXPECT_EQ(metric.substr(0, 39), "Warning: none\nFrames received: 3\nRows w");
    // No burst was set in this summary, and the line must say so rather than be left out.
    EXPECT_NE(metric.find("\nBurst: not yet\n"), std::string::npos) << metric;
    EXPECT_NE(metric.find("\nHighest altitude: 10000 m\n"), std::string::npos) << metric;
    const std::string imperial = FlightSummaryText(
        s, {TTemperatureUnit::Fahrenheit, TAltitudeUnit::Feet, TPressureUnit::InchesOfMercury});
    EXPECT_NE(imperial.find("\nLowest temperature: -40.0 \u00b0F at 32808 ft\n"), std::string::npos)
        << imperial;
}

TEST(WriteFileSafely, OldFileSurvivesAFailedWrite) {
    TTempFolder folder;
    const std::string path = folder.File("out.csv");
    // The temporary stream closes at the end of this statement, so "old" is in the file before the
    // failing write starts.
    std::ofstream(path) << "old";
    EXPECT_THROW(WriteFileSafely(path,
                                 [](std::ostream& out) {
                                     // The exception comes after some output has been written, so
                                     // the new text must not go straight into the existing file.
                                     out << "half";
                                     throw EExportError("interrupted");
                                 }),
                 EExportError);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // Only out.csv may be left in the folder; a partial file kept after the failure would make the
    // count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    // The same path must still be writable after the failure, and a write that succeeds replaces
    // the old text.
    WriteFileSafely(path, [](std::ostream& out) { out << "new"; });
    std::ifstream again(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "new");
    try {
        WriteFileSafely(folder.File("no/such/folder.csv"), [](std::ostream&) {});
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const EExportError& error) {
        // The message has to name the path that could not be written.
        EXPECT_NE(std::string(error.what()).find("no/such/folder.csv"), std::string::npos) << error.what();
    }
}

TEST(SoundingCommand, WritesTheSoundingListAndRefusesAMissingOperand) {
    std::ostringstream out, err;
    // The export needs an input and an output; with one operand it returns 2 rather than the 0 of
    // a successful run.
    EXPECT_EQ(RunSoundingCommand(TSoundingCommand::ExportCsv, {"only-one"}, out, err), 2);
    TTempFolder folder;
    // Clears the complaint of the refused call, so that a failure of the next one prints only its
    // own messages.
    err.str("");
    EXPECT_EQ(RunSoundingCommand(TSoundingCommand::ExportSounding,
                                 {SOUNDING_TEST_DATA "/flight.txt", folder.File("f.txt")}, out, err),
              0)
        << err.str();
    // A lower bound on the size only, enough to tell a list with rows from an empty or barely
    // started file.
    EXPECT_TRUE(std::filesystem::file_size(folder.File("f.txt")) > 1000);
}

} // namespace
