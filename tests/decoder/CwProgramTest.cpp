// caldrine-cw as a user runs it: what reaches a client, restarts, clean ends and clear refusals.
#include "tests/decoder/TestSupport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs the decoder as a child process and watches it from outside: its start line, the bytes a
// socket client receives, its error output, its exit code and the socket file. Tests read the
// start line before they connect, because it shows that the decoder has got as far as its socket.
// Two parameterized suites cover input that is sent once to its end and start-ups that must be
// refused. Each test works in a temporary folder of its own, so socket paths do not collide.
const std::string Broadcast = "/4BR:_T_P_UVNNNF/";

bool Exists(const std::string& path) {
    // lstat does not follow links, so even a dangling symbolic link at the path counts as
    // existing.
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

TEST(CwProgramTest, SimulatedSondeBroadcastsRestartsAndEndsCleanly) {
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    // The launch comes 5 simulated seconds after switch-on, and rebroadcasting is off by default,
    // so a later broadcast can be put down to a restart.
    DecoderProcess decoder({"simulate", "--socket", socket, "--speedup", "40", "--ground", "5"});
    const std::string startLine = decoder.ReadLine();
    EXPECT_NE(startLine.find(socket), std::string::npos) << startLine;
    EXPECT_NE(startLine.find("4BR:_T_P_UVNNNF"), std::string::npos) << startLine;

    SocketClient client(socket);
    ASSERT_TRUE(client.Connected());
    // The client joined after switch-on, so it may see the tail of a broadcast first.
    EXPECT_NE(client.ReadUntil(Broadcast).find(Broadcast), std::string::npos);

    // Both ways to switch the sonde off and on are tried in turn on the same connection: the
    // signal SIGUSR1 and an empty line on standard input.
    for (const std::function<void()>& switchOff : std::vector<std::function<void()>>{
             [&] { decoder.Signal(SIGUSR1); }, [&] { decoder.WriteInput("\n"); }}) {
        // A broadcast starts with "/4", so "/1" can only be the start of a data frame.
        const std::string untilData = client.ReadUntil("/1");
        ASSERT_NE(untilData.find("/1"), std::string::npos) << "data frames follow the broadcasts";
        // Reads on to the end of that frame, so that the switch-off is not tried in the middle of
        // the text just matched.
        client.ReadUntil("/ ");
        switchOff();
        // Long after the launch, only a switch-on brings the broadcast back.
        const std::string afterRestart = client.ReadUntil(Broadcast, 5s);
        EXPECT_NE(afterRestart.find(Broadcast), std::string::npos) << afterRestart;
    }

    decoder.Signal(SIGTERM);
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_FALSE(Exists(socket)) << "the socket is removed";
}

struct SendCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string Name;
    std::vector<std::string> Arguments; // after the command's input file
    std::string Command;
    std::string FileContents;
    // Everything the client must get, byte for byte, up to the close of the connection.
    std::string Received;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const SendCase& row, std::ostream* out) {
    *out << row.Name;
}

class CwSendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(CwSendTest, SendsEverythingOnceAClientListensThenEnds) {
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    folder.Write("input.txt", GetParam().FileContents);
    std::vector<std::string> arguments{GetParam().Command, folder.File("input.txt"), "--socket", socket,
                                       "--echo"};
    // The case's own options go last, after the command, input file and socket that all cases
    // share.
    arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
    DecoderProcess decoder(arguments);
    ASSERT_NE(decoder.ReadLine().find(socket), std::string::npos);

    // Gives the decoder time to start sending too early. If it did not wait for a listener, the
    // start of the text would be missing from what the client reads below.
    std::this_thread::sleep_for(200ms);
    SocketClient client(socket);
    ASSERT_TRUE(client.Connected());
    // The marker does not occur in any case's text, so the read goes on until the decoder closes
    // the connection instead of stopping at a match.
    EXPECT_EQ(client.ReadUntil("\x01 never sent"), GetParam().Received);
    EXPECT_EQ(decoder.Wait(), 0);
    // The start line has already been read, so what is left of standard output is the echo and one
    // final newline.
    EXPECT_EQ(decoder.RestOfOutput(), GetParam().Received + "\n") << "--echo prints what was sent";
}

// The second data row has "Error" as its reading and a G among its hex digits. Replay must still
// send that frame as it stands, and the blank line between the rows must add nothing.
const std::string DataFile = "Ulvane data\tModel-B\r\nConfiguration\t4BR:_T_P_UVNNNF\r\n"
                             "Launch Elevation (m):\t120\r\nRaw Time\tTime\tCh1 T (degC)\r\n"
                             "46000.5\t12:00:00\t-15.5\t1A23FF1900C81F40\r\n\r\n"
                             "46000.6\t12:00:01\tError\t1A23FF19G0C81F40\r\n";

// The first case keeps lower case and the CRLF inside the text. The second is paced as Morse, but
// at 200 wpm and a speed-up of 20 it is soon over. In the third, each frame gets a slash on both
// sides and a space after it.
INSTANTIATE_TEST_SUITE_P(
    Commands, CwSendTest,
    ::testing::Values(
        SendCase{"TextAllAtOnce", {"--instant"}, "text", "CQ /1A2/ de\r\nK", "CQ /1A2/ de\r\nK"},
        SendCase{"TextAsFastMorse", {"--wpm", "200", "--speedup", "20"}, "text", "/EE TT/", "/EE TT/"},
        SendCase{"ReplayOfAFlightDataFile",
                 {"--speedup", "100"},
                 "replay",
                 DataFile,
                 "/1A23FF1900C81F40/ /1A23FF19G0C81F40/ "}),
    [](const auto& test) { return test.param.Name; });

// A listener that nobody serves any more, as a decoder that crashed leaves it.
void LeaveStaleSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file. ASSERT_EQ needs a function that returns void, and on failure
    // it leaves only this helper, not the calling test.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Closing does not remove the file from the folder. As nobody listens on it, a connection to
    // it is refused.
    close(fd);
}

TEST(CwProgramTest, ReplacesAStaleSocket) {
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    LeaveStaleSocket(socket);
    DecoderProcess decoder({"simulate", "--socket", socket});
    EXPECT_NE(decoder.ReadLine().find(socket), std::string::npos) << decoder.ErrorOutput();
    EXPECT_TRUE(SocketClient(socket).Connected());
    // SIGINT must end the decoder as cleanly as SIGTERM does in the first test: exit code 0 and no
    // socket file left.
    decoder.Signal(SIGINT);
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_FALSE(Exists(socket));
}

struct RefusalCase {
    std::string Name;
    // Runs once the "run" folder exists and before any decoder starts; it may also skip the test.
    std::function<void(const TemporaryFolder&)> Prepare;
    std::vector<std::string> Arguments; // "SOCKET" stands for the socket path
    // In the table, 2 goes with a bad option or sonde configuration, and 1 with a socket or file
    // that cannot be used.
    int ExitCode;
    std::string Message;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.Name;
}

class CwRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CwRefusalTest, SaysWhyAndFails) {
    TemporaryFolder folder;
    const std::string socket = folder.File("run/decoder.sock");
    // The socket gets a subfolder of its own, so that a case can change that folder's mode or
    // owner and leave the temporary folder above it alone.
    mkdir(folder.File("run").c_str(), 0700);
    GetParam().Prepare(folder);
    // GTEST_SKIP inside Prepare returns only from the lambda, so the test has to stop here itself.
    if (IsSkipped())
        return;
    std::unique_ptr<DecoderProcess> first;
    if (GetParam().Name == "AnotherDecoderListens") {
        first = std::make_unique<DecoderProcess>(std::vector<std::string>{"simulate", "--socket", socket});
        // Waiting for the first decoder's start line settles which of the two holds the socket
        // before the second one starts.
        ASSERT_FALSE(first->ReadLine().empty());
    }
    // A copy, because the parameter is const and the placeholder has to be replaced by this run's
    // path.
    std::vector<std::string> arguments = GetParam().Arguments;
    for (std::string& argument : arguments)
        if (argument == "SOCKET")
            argument = socket;
    DecoderProcess decoder(arguments);
    EXPECT_EQ(decoder.Wait(), GetParam().ExitCode);
    const std::string errors = decoder.ErrorOutput();
    EXPECT_NE(errors.find(GetParam().Message), std::string::npos) << errors;
    // The refused decoder has ended by now, and neither its attempt nor its exit may have taken
    // the socket file away from the first one.
    if (first) {
        EXPECT_TRUE(SocketClient(socket).Connected()) << "the first decoder keeps its socket";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CwRefusalTest,
    ::testing::Values(
        RefusalCase{"AnotherDecoderListens",
                    [](const TemporaryFolder&) {},
                    {"simulate", "--socket", "SOCKET"},
                    1,
                    "Another decoder already listens on"},
        RefusalCase{"FolderWritableByOthers",
                    [](const TemporaryFolder& folder) { chmod(folder.File("run").c_str(), 0777); },
                    {"simulate", "--socket", "SOCKET"},
                    1,
                    "is writable by others"},
        RefusalCase{"FolderOfAnotherUser",
                    [](const TemporaryFolder& folder) {
                        // Giving a folder away normally needs root, so for an ordinary user the
                        // call fails and the case is skipped.
                        if (chown(folder.File("run").c_str(), getuid() + 1, getgid()) != 0)
                            GTEST_SKIP() << "cannot give a folder away";
                    },
                    {"simulate", "--socket", "SOCKET"},
                    1,
                    "belongs to another user"},
        RefusalCase{"PathIsNoSocket",
                    [](const TemporaryFolder& folder) { folder.Write("run/decoder.sock", "keep me"); },
                    {"simulate", "--socket", "SOCKET"},
                    1,
                    "is not a socket"},
        RefusalCase{"BadConfiguration",
                    [](const TemporaryFolder&) {},
                    {"simulate", "--config", "4AR:TFN", "--socket", "SOCKET"},
                    2,
                    "Channel type F is not valid for model 4A, channel 2"},
        RefusalCase{"MissingTextFile",
                    [](const TemporaryFolder&) {},
                    {"text", "/nonexistent/t.txt", "--socket", "SOCKET"},
                    1,
                    "Cannot read /nonexistent/t.txt"},
        RefusalCase{"UnknownOption",
                    [](const TemporaryFolder&) {},
                    {"simulate", "--fast"},
                    2,
                    "unexpected argument \"--fast\""}),
    [](const auto& test) { return test.param.Name; });

} // namespace
