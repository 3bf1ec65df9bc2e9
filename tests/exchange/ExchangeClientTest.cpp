// The exchange library's client: peer check, byte order across refills and disconnects, and the
// once-a-second reconnection.
#include "exchange/ExchangeClient.h"
#include "tests/decoder/TestSupport.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// A bare listening socket standing in for the decoder program.
class Listener {
public:
    // The socket is bound and listening when the constructor returns, so a client in the same
    // thread can connect before Accept is called: the kernel completes the connection and queues
    // it, up to the backlog of 4.
    explicit Listener(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Non-blocking, so that Accept returns -1 at once when no client has connected. The
        // reconnection test relies on this to show that no attempt was made.
        Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        EXPECT_EQ(bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(Fd, 4), 0);
    }
    ~Listener() { close(Fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // A connection that is waiting to be accepted, or -1.
    int Accept() { return accept(Fd, nullptr, nullptr); }

private:
    int Fd = -1;
};

// Returns nothing because ASSERT_EQ needs a void function; a failure ends only this helper, not
// the calling test. MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE
// that would end the test program.
void SendAll(int fd, const std::string& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until -1, which stands both for nothing waiting and for the end of the stream. A byte of
// 0xFF must therefore arrive as 255: sign-extended, it would look like -1 and cut the text short.
std::string Drain(ExchangeClient& client) {
    std::string bytes;
    for (std::int32_t symbol = client.NextSymbol(); symbol != -1; symbol = client.NextSymbol()) {
        EXPECT_GE(symbol, 0);
        EXPECT_LE(symbol, 255);
        bytes += static_cast<char>(symbol);
    }
    return bytes;
}

TEST(PeerCheckTest, AcceptsOnlyOurOwnUser) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(PeerRunsAs(pair[0], getuid()));
    EXPECT_FALSE(PeerRunsAs(pair[0], getuid() + 1));
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(PeerRunsAs(pair[0], getuid())) << "a closed descriptor has no peer";
}

TEST(ExchangeClientTest, RefusesADecoderOfAnotherUser) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    TemporaryFolder folder;
    const std::string path = folder.File("decoder.sock");
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0); // the other user creates its socket here
    // The pipe holds the parent back until the child listens. Without it Open could fail merely
    // because no socket exists yet, and the test would pass for the wrong reason.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // The group is changed first, since the process may no longer do so once it has given up
        // root. Binding and listening come after both, so the listener belongs to the other user.
        if (setgid(65534) != 0 || setuid(65534) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0)
            _exit(1);
        [[maybe_unused]] const ssize_t written = write(ready[1], "x", 1);
        // Keeps the listener alive until the parent kills the child.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // below return 0 instead of blocking forever.
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    ExchangeClient client(path);
    EXPECT_FALSE(client.Open());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
}

TEST(ExchangeClientTest, DeliversEveryByteInOrderAcrossRefillsAndADisconnect) {
    TemporaryFolder folder;
    const std::string path = folder.File("decoder.sock");
    Listener listener(path);
    ExchangeClient client(path);
    ASSERT_TRUE(client.Open());
    const int connection = listener.Accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(client.NextSymbol(), -1) << "nothing waiting";

    std::string bytes;
    // 7 and 256 share no factor, so each run of 256 bytes holds every value once, 0 and 255
    // included: 0, 7, 14 up to 252, then 3.
    for (int i = 0; i < 10000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    SendAll(connection, bytes);
    close(connection); // the decoder goes away right after sending
    EXPECT_EQ(Drain(client), bytes);
    EXPECT_EQ(client.NextSymbol(), -1);
}

TEST(ExchangeClientTest, LooksForALostDecoderAtMostOnceASecond) {
    TemporaryFolder folder;
    const std::string path = folder.File("decoder.sock");
    // The client reads this variable through the lambda, so the test moves time forward without
    // sleeping.
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    ExchangeClient client(path, [&] { return now; });
    auto listener = std::make_unique<Listener>(path);
    ASSERT_TRUE(client.Open());
    close(listener->Accept());
    EXPECT_EQ(client.NextSymbol(), -1) << "the end of the stream";

    now += 500ms;
    EXPECT_EQ(client.NextSymbol(), -1);
    EXPECT_LT(listener->Accept(), 0) << "too early for another attempt";
    now += 500ms;
    // The call that reconnects still returns -1, as no byte has been sent yet; only the queued
    // connection shows the attempt.
    EXPECT_EQ(client.NextSymbol(), -1);
    const int connection = listener->Accept();
    ASSERT_GE(connection, 0) << "reconnected after a second";
    SendAll(connection, "AB");
    EXPECT_EQ(Drain(client), "AB");
    close(connection);
}

// The shipped library: its two exports, as the receiver calls them.
class ExchangeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DXSOFTEX_SOCKET", Folder.File("decoder.sock").c_str(), 1);
        Handle = dlopen(DXSOFTEX_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << dlerror();
        Init = reinterpret_cast<std::int32_t (*)(std::int32_t)>(dlsym(Handle, "_DxsoftExchangeInit"));
        GetSym = reinterpret_cast<std::int32_t (*)()>(dlsym(Handle, "_DxsoftGetSymFromRxBuffer"));
        ASSERT_NE(Init, nullptr);
        ASSERT_NE(GetSym, nullptr);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so the handle may still be null.
    void TearDown() override {
        if (Handle != nullptr)
            dlclose(Handle);
        unsetenv("DXSOFTEX_SOCKET");
    }

    TemporaryFolder Folder;
    void* Handle = nullptr;
    std::int32_t (*Init)(std::int32_t) = nullptr;
    std::int32_t (*GetSym)() = nullptr;
};

TEST_F(ExchangeLibraryTest, OpensOnlyWithOneAndAListeningDecoder) {
    EXPECT_EQ(GetSym(), -1) << "before the exchange is opened";
    EXPECT_EQ(Init(1), 0) << "no decoder listens";
    Listener listener(Folder.File("decoder.sock"));
    // The decoder already listens here, so 0 and 2 are refused for their value alone. The earlier
    // failed Init(1) must not keep the later one from succeeding.
    EXPECT_EQ(Init(0), 0);
    EXPECT_EQ(Init(2), 0);
    EXPECT_NE(Init(1), 0);
    const int connection = listener.Accept();
    ASSERT_GE(connection, 0);
    SendAll(connection, "/A");
    EXPECT_EQ(GetSym(), '/');
    EXPECT_EQ(GetSym(), 'A');
    EXPECT_EQ(GetSym(), -1);
    close(connection);
}

} // namespace
