// The page's rows: times written as the data file writes them, and doubtful values marked.
#include "web/FlightPublisher.h"

#include <gtest/gtest.h>

namespace {

// Twelve rows of a steady climb, `seconds` apart, the ninth with a temperature 20 K off the others.
std::vector<TSoundingSample> ClimbWithAWrongTemperature(double seconds) {
    std::vector<TSoundingSample> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({4e9 + seconds * i, 100.0 + 100.0 * i, 15.0 - 0.65 * i, 1000.0 - 11.0 * i, 60.0});
    rows[8].Temperature = 35.0;
    return rows;
}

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
        std::vector<TSoundingPoint> points(1);
        points[0].Time = c.Days * 86400.0;
        EXPECT_EQ(PageRowJson(points, 0).substr(0, 12), std::string("[\"") + c.Text + "\",") << c.Text;
    }
}

TEST(PageRow, DoubtfulValuesAreNullAndGivenAsReceived) {
    TSounding sounding;
    sounding.Append(ClimbWithAWrongTemperature(20.0));
    const std::string good = PageRowJson(sounding.Points(), 7);
    EXPECT_EQ(good.substr(good.size() - 6), ",null]") << good;
    const std::string doubtful = PageRowJson(sounding.Points(), 8);
    EXPECT_NE(doubtful.find(",900.0,null,912.00,"), std::string::npos) << doubtful;
    EXPECT_NE(doubtful.find("{\"names\":\"temperature\",\"temp\":35.00,\"alt\":900.0}]"), std::string::npos)
        << doubtful;
}

// The charts' smoothed lines go with each row: a straight climb stays on its line, a doubtful
// temperature leaves a gap in its curve and shortens the window beside it, and a new row sends the
// rows whose smoothed curves it reaches again.
TEST(PageRow, SmoothedCurvesGoWithTheRows) {
    TSounding sounding;
    sounding.Append(ClimbWithAWrongTemperature(100.0));
    const auto row = [&](std::size_t index) { return PageRowJson(sounding.Points(), index); };
    EXPECT_NE(row(5).find(",[[500.0,600.0],[11.75,600.0],["), std::string::npos) << row(5);
    EXPECT_NE(row(7).find(",[[700.0,800.0],[10.45,800.0],["), std::string::npos) << row(7);
    EXPECT_NE(row(8).find(",[[800.0,900.0],null,null],"), std::string::npos) << row(8);

    TFlightFeed feed;
    TFlightPublisher publisher(feed, TFlightSlot::Live);
    publisher.Start({"flight.txt", "4BR:TPUVNNNF", 100, ""});
    publisher.Publish(sounding);
    TFlightFeed::TCursor cursor;
    feed.NextEvents(cursor, std::chrono::milliseconds(0), std::atomic<bool>(false));
    sounding.Append(TSoundingSample{4e9 + 1200.0, 1300.0, 7.2, 868.0, 60.0});
    publisher.Publish(sounding);
    const std::string news = feed.NextEvents(cursor, std::chrono::milliseconds(0), std::atomic<bool>(false));
    EXPECT_NE(news.find("\"first\":10,"), std::string::npos) << news;
}

} // namespace
