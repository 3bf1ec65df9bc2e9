// The report's contents: the page plan, the title block, the doubtful values and the levels table.
#include "report/FlightReport.h"
#include "sounding/FlightSounding.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using B = TReportBlock;

// A steady climb through a 6.5 K/km atmosphere, a row every 30 s; spikes puts wrong digits in.
TSounding Climb(const std::vector<std::pair<std::size_t, TSoundingSample>>& spikes = {}) {
    std::vector<TSoundingSample> rows;
    // Sixty rows 150 m apart reach from 200 m to 9050 m, which at 30 s a row is 5 m/s.
    for (std::size_t i = 0; i < 60; ++i) {
        const double z = 200.0 + 150.0 * static_cast<double>(i);
        TSoundingSample row;
        // Days times 86400 give seconds; the half day makes the launch noon.
        row.Time = 46372.5 * 86400.0 + 30.0 * static_cast<double>(i);
        row.Altitude = z;
        row.Temperature = 15.0 - 0.0065 * z;
        // The pressure follows from the same lapse rate and a ground temperature of 288.15 K,
        // which is 15 °C, so the two columns agree and an unspiked climb raises no doubt.
        row.Pressure = 1013.25 * std::pow(1.0 - 0.0065 * z / 288.15, 5.2559);
        row.Humidity = 60.0;
        rows.push_back(row);
    }
    // A spike is added to the row's value, not put in its place, and a field that is not finite
    // leaves the row as it was. An index beyond the 60 rows throws.
    for (const auto& [index, spike] : spikes) {
        TSoundingSample& row = rows.at(index);
        if (std::isfinite(spike.Temperature))
            row.Temperature += spike.Temperature;
        if (std::isfinite(spike.Pressure))
            row.Pressure += spike.Pressure;
    }
    TSounding sounding;
    sounding.Append(rows);
    sounding.Finish();
    return sounding;
}

TFlightReport ReportOf(const TSounding& sounding, const TReportTitle& title,
                       const std::vector<TLevelComparison>& levels = {}) {
    // Only the file name of this path appears in the report's Source, and the file is never opened
    // by the test itself.
    return BuildFlightReport({sounding, "/data/flight.txt", "Model-B", levels, "", TDisplayUnits(), '.'},
                             title);
}

TEST(FlightReport, PagesTitleBlockAndSummaryOfASavedFlight) {
    const TLoadedSounding loaded = LoadSoundingFile(SOUNDING_TEST_DATA "/flight.txt");
    // With nothing to compare against, the levels hold the flight's values alone.
    const std::vector<TLevelComparison> levels = CompareAtStandardLevels(loaded.Sounding, {});
    const TFlightReport report = ReportOf(loaded.Sounding, {"Hill Field", "", "9b", "Windy."}, levels);

    EXPECT_EQ(report.Source, "Ulvane Model-B, data file flight.txt");
    // A date left empty is the flight's own.
    ASSERT_EQ(report.TitleBlock.size(), 3u);
    EXPECT_EQ(report.TitleBlock[0].Value, "Hill Field");
    EXPECT_EQ(report.TitleBlock[1].Value, "16 Dec 2026");
    EXPECT_EQ(report.TitleBlock[2].Label, "Class");
    // Measured against SummaryItems itself, so a new summary item needs no change here.
    EXPECT_EQ(report.Summary.size(), SummaryItems(loaded.Sounding.Summary(), TDisplayUnits()).size());
    EXPECT_EQ(report.Notes, "Windy.");
    EXPECT_EQ(report.Levels.Rows.size(), levels.size());

    // Its temperature flickers by a count now and then (half a degree), which is noise, not doubt.
    const std::vector<std::vector<B>> pages{{B::Heading, B::TitleBlock, B::Summary, B::Notes},
                                            {B::AltitudeChart, B::TemperatureChart},
                                            {B::HumidityChart, B::PressureChart},
                                            {B::SkewT, B::LevelsTable}};
    // Compares every page and the order within it, so a block that moves or a stray Doubtful block
    // fails.
    EXPECT_EQ(report.Pages, pages);
    EXPECT_EQ(report.Doubtful, "");

    // A typed date wins over the flight's.
    EXPECT_EQ(ReportOf(loaded.Sounding, {"", "launch day", "", ""}).TitleBlock[1].Value, "launch day");
}

TEST(FlightReport, DoubtfulValuesAreCountedWhereThereAreAny) {
    TSoundingSample warmer, lower;
    // Row 20 is at 3200 m and -5.8 °C, so this makes it 19.2 °C, far off its neighbours.
    warmer.Temperature = 25.0;
    lower.Pressure = -120.0;
    const TSounding sounding = Climb({{20, warmer}, {30, lower}, {40, warmer}});
    // Three rows are spiked in one value each: two temperatures and one pressure, hence 3 of 60.
    const std::string counted =
        "Left out as doubtful: 2 temperature values, 1 pressure value (3 of 60 rows).";
    // Only the beginning is compared, as the text may go on after the count.
    EXPECT_EQ(DoubtfulCountText(sounding).substr(0, counted.size()), counted);
    // The block comes right after the summary, in the place where Notes stands when nothing is
    // doubtful.
    EXPECT_EQ(ReportOf(sounding, {}).Pages.front().at(3), B::Doubtful);

    // A flight without any has no word of them.
    EXPECT_EQ(DoubtfulCountText(Climb()), "");
    EXPECT_EQ(ReportOf(Climb(), {}).Pages.front(),
              (std::vector<B>{B::Heading, B::TitleBlock, B::Summary, B::Notes}));
}

TEST(FlightReport, LevelsTableTexts) {
    // After the pressure come three groups of height, temperature and dew point: the flight, the
    // sounding compared with it, and their difference. NoValue is printed as a dash.
    TLevelComparison level{850.0, {1457.4, 5.46, NoValue}, {1457.0, 5.5, NoValue}, {0.4, -0.04, NoValue}};
    TLevelComparison high{250.0, {10363.0, -52.25, -60.0}, {10363.0, -50.0, NoValue}, {0.0, -2.26, NoValue}};

    // With false the comparison and the differences are left out, which leaves four columns.
    const TReportTable flightOnly = LevelsTableText({level}, TDisplayUnits(), false);
    EXPECT_EQ(flightOnly.Header, (std::vector<std::string>{"Pressure (mbar)", "Height (m)", "Temp. (\u00b0C)",
                                                           "Dew pt. (\u00b0C)"}));
    EXPECT_EQ(flightOnly.Rows, (std::vector<std::vector<std::string>>{{"850", "1457", "5.5", "-"}}));

    // Differences carry their sign; one that rounds to nothing has none.
    const TReportTable compared = LevelsTableText({level, high}, TDisplayUnits(), true, ',');
    // Pressure plus three groups of three make ten columns.
    ASSERT_EQ(compared.Header.size(), 10u);
    // The differences 0.4 and -0.04 round to 0 and 0,0; the second must not keep its minus sign.
    EXPECT_EQ(compared.Rows[0],
              (std::vector<std::string>{"850", "1457", "5,5", "-", "1457", "5,5", "-", "0", "0,0", "-"}));
    // Column 8 is the temperature difference, since the differences begin at column 7: -2.26
    // becomes -2,3.
    EXPECT_EQ(compared.Rows[1][8], "-2,3");

    TDisplayUnits imperial;
    imperial.Pressure = TPressureUnit::InchesOfMercury;
    imperial.Altitude = TAltitudeUnit::Feet;
    const TReportTable inches = LevelsTableText({level}, imperial, false);
    EXPECT_EQ(inches.Header[0], "Pressure (inHg)");
    EXPECT_EQ(inches.Rows[0][0], "25.10");
    // The height is converted before it is rounded: 1457.4 m is 4781.5 ft less a trace and gives
    // 4781, while 1457 m would give 4780.
    EXPECT_EQ(inches.Rows[0][1], "4781");
}

} // namespace
