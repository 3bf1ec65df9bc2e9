// No export may be written over a flight's data file, whichever name reaches it.
#include "sounding/OutputGuard.h"
#include "sounding/Commands.h"
#include "tests/datafile/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const std::string FlightData = ReadBytes(SOUNDING_TEST_DATA "/flight.txt");

TEST(OverwriteRefusal, FlightFilesByAnyNameAndWhateverBeginsLikeADataFile) {
    TTempFolder folder;
    const std::string flight = folder.File("flight.txt");
    const std::string other = folder.File("older_flight.txt");
    WriteBytes(flight, FlightData);
    WriteBytes(other, FlightData);
    WriteBytes(folder.File("notes.txt"), "Ulvane data is what we collect\n");
    std::filesystem::create_symlink(flight, folder.File("link.txt"));
    std::filesystem::create_directory(folder.File("sub"));

    struct TCase {
        std::string Target;
        bool Refused;
    };
    const TCase cases[] = {
        {flight, true},
        {folder.File("sub/../flight.txt"), true},
        {folder.File("link.txt"), true},
        {other, true}, // another flight, not in use but a flight all the same
        {folder.File("notes.txt"), false},
        {folder.File("new.csv"), false},
        {folder.File("missing/new.csv"), false}, // the writer reports the missing folder
    };
    for (const TCase& c : cases)
        EXPECT_EQ(!OverwriteRefusal(c.Target, {flight}).empty(), c.Refused) << c.Target;
    EXPECT_NE(OverwriteRefusal(flight, {flight}).find("captured or shown"), std::string::npos);
    EXPECT_NE(OverwriteRefusal(other, {flight}).find("begins like a data file"), std::string::npos);
    // A flight file that has not been written yet is refused by its name alone.
    EXPECT_FALSE(OverwriteRefusal(folder.File("sub/../new.txt"), {folder.File("new.txt")}).empty());
}

class ExportCommandRefusal : public ::testing::TestWithParam<TSoundingCommand> {};

TEST_P(ExportCommandRefusal, LeavesTheFlightAsItWas) {
    TTempFolder folder;
    const std::string flight = folder.File("f.txt");
    WriteBytes(flight, FlightData);
    WriteBytes(folder.File("g.txt"), FlightData);
    // The flight itself (what once turned it into a sounding table and exited 0), and another flight.
    for (const std::string& out : {flight, folder.File("g.txt")}) {
        std::ostringstream stdOut, stdErr;
        EXPECT_EQ(RunSoundingCommand(GetParam(), {flight, out}, stdOut, stdErr), 1) << out;
        EXPECT_NE(stdErr.str().find("Cannot write to \"" + out + "\""), std::string::npos) << stdErr.str();
        EXPECT_EQ(ReadBytes(out), FlightData);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ExportCommandRefusal,
                         ::testing::Values(TSoundingCommand::ExportCsv, TSoundingCommand::ExportSounding),
                         [](const auto& param) {
                             return param.param == TSoundingCommand::ExportCsv ? "Csv" : "Sounding";
                         });

} // namespace
