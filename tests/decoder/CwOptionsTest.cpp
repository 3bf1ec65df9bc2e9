// caldrine-cw's command line: what each option sets, and the clear refusals.
#include "decoder/CwCommandLine.h"

#include <gtest/gtest.h>

namespace {

// Feeds argument lists, without the program's name, straight to ParseCwOptions, so no decoder is
// started. Accepted lines are checked through the fields of the returned CwOptions, refused ones
// through the exact text of the UsageError. The tests share no state and can run in any order.
TEST(CwOptionsTest, ReadsEveryOptionOfSimulate) {
    const CwOptions options =
        ParseCwOptions({"simulate", "--config",    "6BP:TPUVNNNF", "--wpm",    "25", "--speedup",
                        "12.5",     "--elevation", "1523.5",       "--seed",   "99", "--truth",
                        "t.txt",    "--errors",    "0.02",         "--ground", "30", "--rebroadcast",
                        "20",       "--socket",    "/run/x.sock",  "--echo"});
    EXPECT_EQ(options.Command, "simulate");
    EXPECT_EQ(options.Simulator.Config, "6BP:TPUVNNNF");
    // Doubles are compared exactly: 25 and 12.5 have exact binary forms, and 0.02 below must parse
    // to the same nearest double as the literal.
    EXPECT_EQ(options.Wpm, 25.0);
    EXPECT_EQ(options.Speedup, 12.5);
    EXPECT_EQ(options.Simulator.ElevationMetres, 1523.5);
    EXPECT_EQ(options.Simulator.Seed, 99u);
    EXPECT_EQ(options.Simulator.TruthFile, "t.txt");
    EXPECT_EQ(options.Simulator.ErrorRate, 0.02);
    EXPECT_EQ(options.Simulator.GroundSeconds, 30.0);
    EXPECT_EQ(options.Simulator.RebroadcastSeconds, 20.0);
    EXPECT_EQ(options.SocketPath, "/run/x.sock");
    EXPECT_TRUE(options.Echo);
}

TEST(CwOptionsTest, DefaultsAndInputs) {
    const CwOptions simulate = ParseCwOptions({"simulate"});
    EXPECT_EQ(simulate.Simulator.Config, "4BR:TPUVNNNF");
    EXPECT_EQ(simulate.Wpm, 20.0);
    EXPECT_EQ(simulate.Simulator.GroundSeconds, 120.0);
    // Zero means that the sonde does not repeat its broadcast on the ground unless asked to.
    EXPECT_EQ(simulate.Simulator.RebroadcastSeconds, 0.0);

    const CwOptions text = ParseCwOptions({"text", "-", "--instant"});
    // A lone dash is taken as the input and not as an option; text accepts it, while replay
    // refuses it in the table below.
    EXPECT_EQ(text.Input, "-");
    EXPECT_TRUE(text.Instant);
    EXPECT_EQ(ParseCwOptions({"replay", "flight.txt"}).Input, "flight.txt");
}

struct RefusalCase {
    std::vector<std::string> Arguments;
    std::string Message;
};

TEST(CwOptionsTest, RefusesWhatItCannotRun) {
    // The first row has an empty argument list. Where a value is given, one row fails as a number
    // ("fast") and others parse but fall outside the range ("0" for 1 to 200).
    for (const RefusalCase& row : std::vector<RefusalCase>{
             {{}, "no command given"},
             {{"listen"}, "unknown command \"listen\""},
             {{"simulate", "--wpm"}, "--wpm needs a value"},
             {{"simulate", "--wpm", "fast"}, "--wpm needs a number, not \"fast\""},
             {{"simulate", "--wpm", "0"}, "--wpm must lie between 1 and 200"},
             {{"simulate", "--errors", "1.5"}, "--errors must lie between 0 and 1"},
             {{"simulate", "--seed", "-1"}, "--seed needs a whole number, not \"-1\""},
             {{"simulate", "--instant"}, "--instant is an option of text and replay only"},
             {{"simulate", "--snr", "3"}, "--snr is an option of simulate --wav only"},
             {{"wav", "a.wav", "--device", "hw:0"}, "--device is an option of audio and sdr only"},
             {{"text", "a.txt", "--config", "4AR:TNN"},
              "--config is an option of simulate, audio, wav, sdr, iq and practice only"},
             {{"text"}, "text needs a FILE (or - for standard input)"},
             {{"text", "a.txt", "b.txt"}, "unexpected argument \"b.txt\" for text"},
             {{"replay", "-"}, "replay needs a DATAFILE, not standard input"},
         }) {
        // Only UsageError is caught; another exception type would leave the loop and fail the
        // test.
        try {
            ParseCwOptions(row.Arguments);
            ADD_FAILURE() << "accepted: " << row.Message;
        } catch (const UsageError& error) {
            // The whole message is compared, so a change of wording in the parser needs the same
            // change here.
            EXPECT_EQ(std::string(error.what()), row.Message);
        }
    }
}

} // namespace
