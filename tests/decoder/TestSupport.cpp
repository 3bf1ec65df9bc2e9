// Temporary folders, child processes and socket clients for the decoder program's tests.
#include "tests/decoder/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Drives the decoder program as a child over three pipes, connects to Unix sockets and keeps a
// throwaway folder. The timed reads turn their timeout into one fixed deadline and give poll only
// what is left of it, so data that trickles in cannot stretch the wait. Bytes read past a line or
// a marker stay in the object's buffer, and the next read starts with them. The reads to end of
// file have no time limit and return only once the write ends of the pipe are closed, so they
// belong after the child has ended.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(fd, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves its last byte alone, so the path keeps its
    // terminating null.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

} // namespace

TemporaryFolder::TemporaryFolder() {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string and is
    // stored only after the call.
    std::string pattern = "/tmp/caldrine-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload with an error code keeps a failed removal from throwing, which in a destructor
    // would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

void TemporaryFolder::Write(const std::string& name, const std::string& contents) const {
    std::ofstream(File(name), std::ios::binary) << contents;
}

DecoderProcess::DecoderProcess(const std::vector<std::string>& arguments) {
    int input[2], output[2], errors[2];
    // The flag closes these six descriptors at exec, while the copies made by dup2 do not carry it
    // and live on as the child's standard streams. Without it the child would hold the write end
    // of its own input and never see it end.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Pid = fork();
    if (Pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(CALDRINE_CW_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(CALDRINE_CW_PATH, argv.data());
        // Reached only when execv fails. _exit leaves alone the exit handlers and unflushed stdio
        // buffers that fork copied from the test program.
        _exit(127);
    }
    // The parent gives up the child's ends; a write end kept open here would keep reads of the
    // output from ever meeting end of file.
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    Input = input[1];
    Output = output[0];
    Errors = errors[0];
}

DecoderProcess::~DecoderProcess() {
    // Wait sets Pid to -1 once it has reaped the child, so a process number the system may have
    // reused is not killed here.
    if (Pid > 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
    }
    for (int fd : {Input, Output, Errors})
        if (fd >= 0)
            close(fd);
}

std::string DecoderProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const auto end = Pending.find('\n'); end != std::string::npos) {
            std::string line = Pending.substr(0, end);
            Pending.erase(0, end + 1);
            return line;
        }
        pollfd fd{Output, POLLIN, 0};
        // On a timeout an unfinished line stays in Pending, for a later ReadLine or RestOfOutput.
        if (poll(&fd, 1, RemainingMs(deadline)) <= 0)
            return {};
        char buffer[4096];
        const ssize_t count = read(Output, buffer, sizeof(buffer));
        if (count <= 0)
            return {};
        Pending.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string DecoderProcess::RestOfOutput() {
    return Pending + ReadAll(Output);
}

std::string DecoderProcess::ErrorOutput() {
    return ReadAll(Errors);
}

void DecoderProcess::WriteInput(const std::string& text) {
    [[maybe_unused]] const ssize_t written = write(Input, text.data(), text.size());
}

void DecoderProcess::Signal(int signalNumber) {
    if (Pid > 0)
        kill(Pid, signalNumber);
}

int DecoderProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Pid > 0) {
        const pid_t done = waitpid(Pid, &status, WNOHANG);
        if (done == Pid) {
            Pid = -1;
            // A death by signal becomes 128 plus the signal's number, as shells report it:
            // SIGTERM, 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() > deadline) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

SocketClient::SocketClient(const std::string& path) : Fd(ConnectTo(path)) {}

SocketClient::~SocketClient() {
    if (Fd >= 0)
        close(Fd);
}

std::string SocketClient::ReadUntil(const std::string& marker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Only the newly read part (and a marker's length before it) is searched, so large texts stay fast.
    std::size_t searchFrom = 0;
    auto end = Received.find(marker);
    while (Fd >= 0 && end == std::string::npos) {
        pollfd fd{Fd, POLLIN, 0};
        if (poll(&fd, 1, RemainingMs(deadline)) <= 0)
            break;
        char buffer[65536];
        const ssize_t count = read(Fd, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        // The marker may straddle two reads. With 100 bytes held and a marker of 3, the search
        // resumes at 98, the first place where a marker not yet found could begin.
        searchFrom = Received.size() >= marker.size() ? Received.size() - marker.size() + 1 : 0;
        Received.append(buffer, static_cast<std::size_t>(count));
        end = Received.find(marker, searchFrom);
    }
    const std::size_t taken = end == std::string::npos ? Received.size() : end + marker.size();
    std::string text = Received.substr(0, taken);
    Received.erase(0, taken);
    return text;
}
