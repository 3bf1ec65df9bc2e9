// The page's rows: times written as the data file writes them, and doubtful values marked.
#include "web/FlightPublisher.h"

#include <gtest/gtest.h>

namespace {

TEST(PageRow, TimeAsInTheDataFile) {
    struct TCase {
        double Days;
        const char* Text;
    };
    // The file rounds the day's fraction to milliseconds and writes the whole seconds of that.
    const TCase cases[] = {{46372.5, "12:00:00"},
                           {46372.5 + 0.6 / 86400.0, "12:00:00"},
                           {46372.5 + 0.9996 / 86400.0, "12:00:01"},
                           {46372.5 + 59.7 / 86400.0, "12:00:59"}};
    for (const TCase& c : cases) {
        TSoundingPoint point;
        point.Time = c.Days * 86400.0;
        EXPECT_EQ(PageRowJson(point, point.Time).substr(0, 12), std::string("[\"") + c.Text + "\",")
            << c.Text;
    }
}

TEST(PageRow, DoubtfulValuesAreNullAndGivenAsReceived) {
    TSounding sounding;
    std::vector<TSoundingSample> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({4e9 + 20.0 * i, 100.0 + 100.0 * i, 15.0 - 0.65 * i, 1000.0 - 11.0 * i, 60.0});
    rows[8].Temperature = 35.0;
    sounding.Append(rows);
    const std::string good = PageRowJson(sounding.Points()[7], rows[0].Time);
    EXPECT_EQ(good.substr(good.size() - 6), ",null]") << good;
    const std::string doubtful = PageRowJson(sounding.Points()[8], rows[0].Time);
    EXPECT_NE(doubtful.find(",900.0,null,912.00,"), std::string::npos) << doubtful;
    EXPECT_NE(doubtful.find("{\"names\":\"temperature\",\"temp\":35.00,\"alt\":900.0}]"), std::string::npos)
        << doubtful;
}

} // namespace
