// Listing the SDR devices through the decoder program: posix_spawn with its output on a pipe, read
// until it ends or the time is up.
#include "receiver/RadioDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Asks the decoder program which SDR devices it sees and turns its answer into a list.
// ListRadioDevices spawns the program with its stdout on a pipe, ReadAll collects the text, and
// ParseRadioDeviceList splits it once the exit status has proved good. `problem` is set on each
// failure and cleared on success, so an empty list with an empty `problem` means that no device
// was found. The parser works on views into the listing and copies only what goes into the result.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Reads the child's output until it closes it; false when the time ran out first.
bool ReadAll(int fd, std::string& out, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        // A read error other than these two ends the reading like an end of file; the child's exit
        // status then decides whether the listing counts.
        if (got > 0)
            out.append(buffer.data(), static_cast<std::size_t>(got));
        else if (errno != EAGAIN && errno != EINTR)
            return true;
    }
}

} // namespace

std::vector<RadioDevice> ParseRadioDeviceList(std::string_view listing) {
    std::vector<RadioDevice> devices;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        // A last line without a newline gives npos: substr above has taken all the rest, and the
        // empty view ends the loop.
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        const std::size_t tab = line.find('\t');
        const std::string_view arguments = Trimmed(line.substr(0, tab));
        if (arguments.empty())
            continue;
        const std::string_view label =
            tab == std::string_view::npos ? arguments : Trimmed(line.substr(tab + 1));
        // A tab with nothing after it falls back too: "driver=rtlsdr" and a tab give a device
        // labelled "driver=rtlsdr".
        devices.push_back({std::string(arguments), std::string(label.empty() ? arguments : label)});
    }
    return devices;
}

std::vector<RadioDevice> ListRadioDevices(const std::string& decoderProgram, std::string& problem,
                                          std::chrono::milliseconds limit) {
    std::array<int, 2> pipeFds{};
    if (pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
        problem = std::string("cannot ask the decoder for the SDR devices: ") + std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on stdout does not inherit close-on-exec, so it survives into the decoder while
    // both original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv wants writable char pointers, hence local strings instead of literals and the const
    // parameter.
    std::string program = decoderProgram, command = "sdr", list = "--list";
    std::array<char*, 4> argv{program.data(), command.data(), list.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself, so strerror below takes `spawned` and not
    // errno.
    if (spawned != 0) {
        close(pipeFds[0]);
        problem = "cannot run " + decoderProgram + ": " + std::strerror(spawned);
        return {};
    }
    std::string listing;
    const bool ended = ReadAll(pipeFds[0], listing, limit);
    close(pipeFds[0]);
    // Must come before waitpid, which would otherwise wait for as long as the decoder goes on.
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait; without the retry the child would stay a zombie and
    // `status` would keep its 0, which reads as success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        problem = "the decoder took too long to list the SDR devices";
        return {};
    }
    // The end of the output alone does not prove success: what a failed run printed is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = "the decoder could not list the SDR devices (an older caldrine-cw?)";
        return {};
    }
    problem.clear();
    return ParseRadioDeviceList(listing);
}
