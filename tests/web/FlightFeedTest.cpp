// The feed's streams: a stream opened late gets the whole flight, revised rows are sent again, and
// big flights go out in parts.
#include "web/FlightFeed.h"
#include "web/FlightPublisher.h"
#include "web/LocalAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using namespace std::chrono_literals;

const std::atomic<bool> Going{false};

std::vector<std::string> Rows(std::initializer_list<int> values) {
    std::vector<std::string> rows;
    for (const int v : values)
        rows.push_back("[" + std::to_string(v) + "]");
    return rows;
}

// The "first" and the rows of every rows event in the text, as "first:rows".
std::vector<std::string> RowEvents(const std::string& text) {
    static const std::regex rows(R"(event: rows\ndata: \{[^\n]*"first":(\d+),[^\n]*"rows":\[(.*)\]\}\n)");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rows); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str() + ":" + (*it)[2].str());
    return found;
}

TEST(FlightFeedTest, LateStreamGetsWholeFlightThenOnlyNews) {
    TFlightFeed feed;
    feed.StartFlight(TFlightSlot::Live, R"({"name":"a"})", "");
    feed.PublishRows(TFlightSlot::Live, 0, Rows({1, 2}), R"({"items":[]})");
    feed.PublishRows(TFlightSlot::Live, 2, Rows({3}), "");

    TFlightFeed::TCursor late;
    const std::string first = feed.NextEvents(late, 0ms, Going);
    EXPECT_NE(first.find("event: flight\ndata: {\"slot\":\"live\""), std::string::npos) << first;
    EXPECT_NE(first.find(R"("header":{"name":"a"})"), std::string::npos);
    EXPECT_EQ(RowEvents(first), std::vector<std::string>{"0:[1],[2],[3]"});
    EXPECT_NE(first.find("event: summary"), std::string::npos);
    EXPECT_NE(first.find("event: view\ndata: {\"shown\":\"live\"}"), std::string::npos);
    EXPECT_EQ(feed.NextEvents(late, 0ms, Going), "");

    // Row 2 is revised and row 4 arrives: the stream goes back to row 2.
    feed.PublishRows(TFlightSlot::Live, 1, Rows({22, 3, 4}), "");
    EXPECT_EQ(RowEvents(feed.NextEvents(late, 0ms, Going)), std::vector<std::string>{"1:[22],[3],[4]"});
    EXPECT_EQ(feed.RowCount(TFlightSlot::Live), 4u);
}

TEST(FlightFeedTest, LargeFlightGoesOutInPartsAndNewFlightRestarts) {
    TFlightFeed feed;
    feed.StartFlight(TFlightSlot::Saved, "{}", "");
    std::vector<std::string> many(TFlightFeed::MaxRowsPerCall + 10, "[0]");
    feed.PublishRows(TFlightSlot::Saved, 0, many, "");
    TFlightFeed::TCursor cursor;
    const std::vector<std::string> part1 = RowEvents(feed.NextEvents(cursor, 0ms, Going));
    ASSERT_EQ(part1.size(), 1u);
    EXPECT_EQ(part1[0].substr(0, 2), "0:");
    // A revision during the transfer of the first part reaches the stream as well.
    feed.PublishRows(TFlightSlot::Saved, 5, Rows({5}), "");
    EXPECT_EQ(RowEvents(feed.NextEvents(cursor, 0ms, Going)), std::vector<std::string>{"5:[5]"});
    EXPECT_EQ(feed.NextEvents(cursor, 0ms, Going), "");

    feed.ClearFlight(TFlightSlot::Saved);
    const std::string cleared = feed.NextEvents(cursor, 0ms, Going);
    EXPECT_NE(cleared.find(R"("slot":"saved")"), std::string::npos);
    EXPECT_NE(cleared.find(R"("header":null)"), std::string::npos);
}

TEST(FlightFeedTest, WaitEndsWithNewsOrWhenStopping) {
    TFlightFeed feed;
    TFlightFeed::TCursor cursor;
    feed.NextEvents(cursor, 0ms, Going);
    std::atomic<bool> stopping{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stopping = true;
        feed.WakeAll();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(feed.NextEvents(cursor, 60s, stopping), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    stopper.join();
}

TEST(FlightPublisherTest, RowsCarryDerivedValuesAndRevisedRatesAreResent) {
    TFlightFeed feed;
    TFlightPublisher publisher(feed, TFlightSlot::Live);
    publisher.Start({"flight.txt", "4BR:TPUVNNNF", 150, "/tmp/flight.txt"});
    TSounding sounding;
    // 10 s apart, climbing 5 m/s from 1000 hPa.
    for (int i = 0; i < 20; ++i)
        sounding.Append(TSoundingSample{3456000000.0 + 10.0 * i, 150.0 + 50.0 * i, 20.0 - 0.325 * i,
                                        1000.0 - 6.0 * i, 50});
    publisher.Publish(sounding);
    TFlightFeed::TCursor cursor;
    const std::string all = feed.NextEvents(cursor, 0ms, Going);
    EXPECT_NE(all.find(R"("downloads":{"data":"live/data.txt","csv":"live/flight.csv"})"), std::string::npos);
    // Time text, elapsed seconds, altitude, temperature, pressure, humidity, dew point (9.26 degC at
    // 20 degC and 50 %), ascent rate 5 m/s.
    EXPECT_NE(all.find(R"(["00:00:00",0.0,150.0,20.00,1000.00,50.0,9.2)"), std::string::npos) << all;
    EXPECT_NE(all.find(",5.00,"), std::string::npos);
    EXPECT_NE(all.find(R"(["Frames received","20"])"), std::string::npos);
    // The program's units, the flight's date and the zone of its times. A row joins the summary
    // once the two after it show it was no spike.
    EXPECT_NE(all.find(R"(["Highest altitude","1000 m at 00:02:50"])"), std::string::npos) << all;
    EXPECT_EQ(all.find("hPa"), std::string::npos);
    EXPECT_NE(all.find(R"("date":"6 Jul 2009","zone":"UTC)"), std::string::npos) << all;

    publisher.SetUnits(
        {"", {TTemperatureUnit::Fahrenheit, TAltitudeUnit::Feet, TPressureUnit::InchesOfMercury}});
    sounding.Append(TSoundingSample{3456000000.0 + 200.0, 1150.0, 13.5, 880.0, 50});
    publisher.Publish(sounding);
    const std::string imperial = PageSummaryJson(
        sounding.Summary(),
        {"", {TTemperatureUnit::Fahrenheit, TAltitudeUnit::Feet, TPressureUnit::InchesOfMercury}}, 0);
    EXPECT_NE(imperial.find(R"(["Highest altitude","3445 ft at 00:03:00"])"), std::string::npos) << imperial;
    EXPECT_NE(imperial.find(R"(["Mean ascent rate","16.4 ft/s"])"), std::string::npos) << imperial;
    const std::vector<std::string> news = RowEvents(feed.NextEvents(cursor, 0ms, Going));
    ASSERT_EQ(news.size(), 1u);
    // Rows within the half window before the new row are sent again with their new rates.
    const int first = std::stoi(news[0]);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 20);
}

} // namespace

namespace {

// Settings go to every stream before its rows, and again only when they change.
TEST(FlightFeedTest, SettingsGoFirstAndOnlyWhenChanged) {
    const TDisplayUnits FahrenheitAndInches{TTemperatureUnit::Fahrenheit, TAltitudeUnit::Metres,
                                            TPressureUnit::InchesOfMercury};
    TFlightFeed feed;
    feed.SetSettings({SourceLabel(TFrameSource::Simulator, 20), FahrenheitAndInches});
    feed.StartFlight(TFlightSlot::Live, R"({"name":"a"})", "");
    feed.PublishRows(TFlightSlot::Live, 0, Rows({1}), "");
    TFlightFeed::TCursor cursor;
    const std::string first = feed.NextEvents(cursor, 0ms, Going);
    EXPECT_EQ(first.rfind("event: settings\ndata: {\"source\":\"simulated, 20 x faster\",\"units\":"
                          "{\"temp\":\"F\",\"alt\":\"m\",\"press\":\"inHg\"},\"replay\":\"\"}\n\n",
                          0),
              0u)
        << first;
    feed.SetSettings({SourceLabel(TFrameSource::Simulator, 20), FahrenheitAndInches});
    EXPECT_EQ(feed.NextEvents(cursor, 0ms, Going), "");
    feed.SetSettings(
        {SourceLabel(TFrameSource::Replay, 2.5), {TTemperatureUnit::Celsius, TAltitudeUnit::Feet}});
    EXPECT_NE(feed.NextEvents(cursor, 0ms, Going).find(R"("source":"replayed 2.5 x faster")"),
              std::string::npos);
    // The saved flight replayed on the Saved Data page: the page names the replay and its speed.
    feed.SetReplay("replay, 60 x");
    EXPECT_NE(feed.NextEvents(cursor, 0ms, Going).find(R"("replay":"replay, 60 x"})"), std::string::npos);
    feed.SetReplay("replay, 60 x");
    EXPECT_EQ(feed.NextEvents(cursor, 0ms, Going), "");
}

TEST(FlightFeedTest, SourceLabels) {
    EXPECT_EQ(SourceLabel(TFrameSource::Receiver, 20), "");
    EXPECT_EQ(SourceLabel(TFrameSource::Simulator, 1), "simulated");
    EXPECT_EQ(SourceLabel(TFrameSource::Replay, 1), "replayed");
    EXPECT_EQ(SourceLabel(TFrameSource::Replay, 60), "replayed 60 x faster");
    EXPECT_EQ(SourceLabel(TFrameSource::Recording, 1), "a recording");
}

// A page learns the signal only once the program knows it, and again only when its shown value changes:
// the receiver's SNR wanders by fractions of a dB with every reading.
TEST(FlightFeedTest, SignalGoesOutWhenItsShownValueChanges) {
    using State = TSignalReading::TState;
    TFlightFeed feed;
    TFlightFeed::TCursor cursor;
    feed.NextEvents(cursor, 0ms, Going); // the settings
    const std::vector<std::pair<TSignalReading, std::string>> steps{
        {{State::Unknown, 0}, ""},
        {{State::Heard, 11.6}, R"({"state":"heard","snr":12})"},
        {{State::Heard, 12.4}, ""},
        {{State::Heard, -0.3}, R"({"state":"heard","snr":0})"},
        {{State::NoSignal, 5}, R"({"state":"none"})"},
        {{State::NoSignal, 7}, ""},
        {{State::Unknown, 0}, R"({"state":"unknown"})"},
    };
    for (const auto& [reading, sent] : steps) {
        feed.SetSignal(reading);
        EXPECT_EQ(feed.NextEvents(cursor, 0ms, Going),
                  sent.empty() ? "" : "event: signal\ndata: " + sent + "\n\n")
            << sent;
    }
    TFlightFeed::TCursor late;
    feed.SetSignal({State::Heard, 3});
    EXPECT_NE(feed.NextEvents(late, 0ms, Going).find(R"({"state":"heard","snr":3})"), std::string::npos);
}

TEST(ShareAddressTest, IPv6HostsInBracketsAndAddressesPerBinding) {
    EXPECT_EQ(ShareAddress("192.168.1.20", 8770, "t"), "http://192.168.1.20:8770/t/");
    EXPECT_EQ(ShareAddress("::1", 8770, "t"), "http://[::1]:8770/t/");
    EXPECT_EQ(ShareAddress("2001:db8::5", 80, "t"), "http://[2001:db8::5]:80/t/");
    EXPECT_EQ(ServedAddresses("::1"), std::vector<std::string>{"::1"});
    const std::vector<std::string> every = ServedAddresses("::");
    EXPECT_NE(std::find(every.begin(), every.end(), "127.0.0.1"), every.end());
    for (const std::string& address : every)
        EXPECT_NE(address.rfind("fe80:", 0), 0u) << "link-local " << address;
    for (const std::string& address : ServedAddresses("0.0.0.0"))
        EXPECT_EQ(address.find(':'), std::string::npos) << address;
    // Loopback last: the Share window offers the addresses students can reach first.
    const std::string last = LocalAddresses().back();
    EXPECT_TRUE(last.rfind("127.", 0) == 0 || last == "::1") << last;
}

} // namespace
