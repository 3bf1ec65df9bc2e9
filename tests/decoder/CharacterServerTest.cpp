// The decoder program's socket under pressure: rival start-ups, no descriptors left, a large text
// sent all at once, and a client of another user.
#include "tests/decoder/TestSupport.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Time the process has been runnable so far: on a processor plus waiting for one. A process that
// spins is runnable all the time however loaded the machine is; one that rests is not.
std::chrono::nanoseconds RunnableTime(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long running = 0;
    long long waiting = 0;
    stat >> running >> waiting;
    return std::chrono::nanoseconds(running + waiting);
}

TEST(CharacterServerTest, OfDecodersStartedTogetherOnOnePathExactlyOneServes) {
    constexpr int Rounds = 8;
    constexpr int Rivals = 6;
    for (int round = 0; round < Rounds; ++round) {
        TemporaryFolder folder;
        const std::string socket = folder.File("decoder.sock");
        std::vector<std::unique_ptr<DecoderProcess>> decoders;
        for (int i = 0; i < Rivals; ++i)
            decoders.push_back(std::make_unique<DecoderProcess>(
                std::vector<std::string>{"simulate", "--socket", socket, "--speedup", "40"}));
        int serving = 0;
        for (auto& decoder : decoders) {
            if (decoder->ReadLine().find("listens on") != std::string::npos) {
                ++serving;
                continue;
            }
            EXPECT_EQ(decoder->Wait(), 1);
            const std::string errors = decoder->ErrorOutput();
            EXPECT_NE(errors.find("Another decoder already listens on " + socket), std::string::npos)
                << errors;
        }
        ASSERT_EQ(serving, 1) << "round " << round;
        SocketClient client(socket);
        ASSERT_TRUE(client.Connected()) << "the one that says it serves is reachable";
        EXPECT_NE(client.ReadUntil("/").find('/'), std::string::npos);
    }
}

TEST(CharacterServerTest, OutOfDescriptorsItRestsServesItsClientsAndRecovers) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe of its own to check memory; a process held at its
    // descriptor limit makes those checks fail, so this one runs in the plain build only.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime would take";
#endif
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    DecoderProcess decoder({"simulate", "--socket", socket, "--speedup", "40"});
    ASSERT_FALSE(decoder.ReadLine().empty());
    // Room for three clients above the descriptors open now (some may come from whoever started us).
    std::vector<int> open;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(decoder.ProcessId()) + "/fd"))
        open.push_back(std::stoi(entry.path().filename().string()));
    const auto highest = static_cast<rlim_t>(*std::max_element(open.begin(), open.end()));
    const rlimit limit{highest + 4, highest + 4};
    ASSERT_EQ(prlimit(decoder.ProcessId(), RLIMIT_NOFILE, &limit, nullptr), 0);
    const std::size_t room = limit.rlim_cur - open.size();
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (std::size_t i = 0; i < room + 3; ++i) {
        clients.push_back(std::make_unique<SocketClient>(socket));
        ASSERT_TRUE(clients.back()->Connected()) << "waiting clients stay in the backlog";
    }
    std::this_thread::sleep_for(300ms);

    const auto before = RunnableTime(decoder.ProcessId());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    const auto runnable = RunnableTime(decoder.ProcessId()) - before;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(runnable, elapsed / 2) << "no busy loop on a failing accept()";
    EXPECT_NE(clients[0]->ReadUntil("/ ").find("/ "), std::string::npos) << "connected clients are served";

    clients.erase(clients.begin(), clients.begin() + static_cast<std::ptrdiff_t>(room));
    for (auto& client : clients)
        EXPECT_NE(client->ReadUntil("/ ").find("/ "), std::string::npos) << "waiting clients come in";

    decoder.Signal(SIGTERM);
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_EQ(Occurrences(decoder.ErrorOutput(), "out of file descriptors"), 1)
        << "said once, not per attempt";
}

// Reads everything the decoder sends until it closes the connection.
std::string ReadToEnd(SocketClient& client) {
    return client.ReadUntil(std::string("\x01 never sent"), 60s);
}

TEST(CharacterServerTest, LargeTextAllAtOnceReachesAReadingClientWholeAndDropsOneThatStopsReading) {
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    std::string text;
    text.reserve(25u << 20);
    for (std::size_t line = 0; text.size() < (25u << 20); ++line)
        text += "/1A23FF19" + std::to_string(line) + "/ ";
    folder.Write("large.txt", text);
    DecoderProcess decoder({"text", folder.File("large.txt"), "--socket", socket, "--instant"});
    ASSERT_FALSE(decoder.ReadLine().empty());
    SocketClient reader(socket);
    SocketClient stuck(socket);
    ASSERT_TRUE(reader.Connected() && stuck.Connected());

    const std::string received = ReadToEnd(reader);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text) << "every character once, in order";
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_LT(ReadToEnd(stuck).size(), text.size()) << "the client that stopped reading was dropped";
}

// Connects as the user nobody and reports: 0 turned away without data, 1 data came, 2 no connection.
int ConnectAsNobody(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            _exit(2);
        pollfd readable{fd, POLLIN, 0};
        char byte = 0;
        const bool data = poll(&readable, 1, 5000) > 0 && recv(fd, &byte, 1, 0) > 0;
        _exit(data ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CharacterServerTest, RefusesAClientOfAnotherUser) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    TemporaryFolder folder;
    const std::string socket = folder.File("decoder.sock");
    DecoderProcess decoder({"simulate", "--socket", socket, "--speedup", "40"});
    ASSERT_FALSE(decoder.ReadLine().empty());
    // As a permissive umask and a folder others may enter would leave it.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0777), 0);

    EXPECT_EQ(ConnectAsNobody(socket), 0);
    SocketClient own(socket);
    EXPECT_NE(own.ReadUntil("/ ").find("/ "), std::string::npos) << "the user's own clients are served";
    decoder.Signal(SIGTERM);
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_NE(decoder.ErrorOutput().find("refused a client that runs as another user"), std::string::npos);
}

} // namespace
