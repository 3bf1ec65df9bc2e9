// The child's life: fork and exec with its output on a pipe, waitpid without waiting, and a pause that
// grows while it keeps dying, so that a broken sound card does not make the machine spin.
#include "receiver/DecoderSupervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// Keeps one child process running and turns what happens to it into events. Start launches the
// child, and from then on everything happens inside Poll: it reads the pipe, reaps the child when
// it has ended, lets Ended decide between giving up and a later restart, and launches again once
// that time has come. Child and Output describe the current process, while Active says whether a
// missing child is to be replaced. Without regular calls of Poll, neither output nor an ended
// child is noticed.
constexpr std::chrono::seconds FirstPause{1};
constexpr std::chrono::seconds LongestPause{30};
// A decoder that ran this long before it died was fine until then: the next pause is short again.
constexpr std::chrono::seconds HealthyRun{30};
constexpr auto StopGrace = std::chrono::seconds(2);
constexpr int ExitUsage = 2; // the decoder's status for options it refuses

std::string Describe(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

DecoderSupervisor::DecoderSupervisor(std::string program, Clock clock)
    : ProgramPath(std::move(program)), Now(std::move(clock)) {}

DecoderSupervisor::~DecoderSupervisor() {
    Stop();
}

void DecoderSupervisor::Start(std::vector<std::string> arguments, SourceEnd end) {
    Start([arguments = std::move(arguments)] { return arguments; }, end);
}

void DecoderSupervisor::Start(std::function<std::vector<std::string>()> arguments, SourceEnd end) {
    Stop();
    Arguments = std::move(arguments);
    End = end;
    Pause = FirstPause;
    Launch();
    // Set only after Launch has returned, so that a launch that throws leaves nothing for Poll to
    // restart.
    Active = true;
}

void DecoderSupervisor::Launch() {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the programs this process runs; the copies that
    // dup2 makes in the child lack the flag and survive the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("Cannot start the decoder: ") + std::strerror(errno));
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> words{ProgramPath};
    const std::vector<std::string> arguments = Arguments();
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, which must not change or go away before execvp.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error(std::string("Cannot start the decoder: ") + std::strerror(error));
    }
    if (pid == 0) {
        // The decoder ends with the program, also when the program is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child already has another parent and ends here.
        if (getppid() != parent)
            _exit(127);
        // A program that waits for its stop signals blocks them; the decoder must receive them.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        execvp(argv[0], argv.data());
        // Standard error is the pipe by now, so this line arrives through ReadOutput like decoder
        // output, and Ended reports exit status 127 together with it.
        static const char failed[] = "caldrine-cw: cannot run the decoder program\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, failed, sizeof(failed) - 1);
        _exit(127);
    }
    // As long as the parent held a write end itself, read would never report the end of the
    // output.
    close(pipeFds[1]);
    // Lets ReadOutput drain what is there and return, instead of holding up the caller's timer
    // until the child prints again.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    Child = pid;
    Output = pipeFds[0];
    // A new splitter and an empty last line keep the previous child's output out of this one's
    // messages.
    Lines = LineSplitter();
    LastLine.clear();
    StartedAt = Now();
}

void DecoderSupervisor::Stop() {
    // Cleared even when no child runs, which also cancels a restart that is still pending.
    Active = false;
    if (Child > 0) {
        kill(Child, SIGTERM);
        // Real time rather than Now: a caller's clock that stands still would keep the loop below
        // from reaching its deadline.
        const auto deadline = std::chrono::steady_clock::now() + StopGrace;
        int status = 0;
        while (waitpid(Child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(Child, SIGKILL);
                waitpid(Child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Child = -1;
    }
    CloseOutput();
}

void DecoderSupervisor::CloseOutput() {
    if (Output >= 0)
        close(Output);
    Output = -1;
}

std::vector<SupervisorEvent> DecoderSupervisor::Poll() {
    std::vector<SupervisorEvent> events;
    ReadOutput(events);
    if (Child > 0) {
        int status = 0;
        if (waitpid(Child, &status, WNOHANG) == Child) {
            // The child is reaped, so its number may be given to another process; Stop must not
            // signal it any more.
            Child = -1;
            ReadOutput(events); // its last words
            CloseOutput();
            Ended(status, events);
        }
    } else if (Active && Now() >= RestartAt) {
        // Pause is left as it is, so its growth carries on over restarts.
        Launch();
        events.push_back({SupervisorEvent::Kind::Started, "The decoder was started again."});
    }
    return events;
}

void DecoderSupervisor::ReadOutput(std::vector<SupervisorEvent>& events) {
    char buffer[4096];
    while (Output >= 0) {
        const ssize_t count = read(Output, buffer, sizeof(buffer));
        if (count <= 0) {
            // An empty pipe (EAGAIN) leaves the output open for the next Poll, and an interrupted
            // read is tried again. End of file or another error closes it, though the child itself
            // may still be running.
            if (count == 0 || (errno != EAGAIN && errno != EINTR))
                CloseOutput();
            if (count < 0 && errno == EINTR)
                continue;
            return;
        }
        for (std::string& line : Lines.Add(std::string_view(buffer, static_cast<std::size_t>(count)))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            LastLine = line;
            events.push_back({SupervisorEvent::Kind::Output, std::move(line)});
        }
    }
}

void DecoderSupervisor::Ended(int status, std::vector<SupervisorEvent>& events) {
    const std::string why = LastLine.empty() ? Describe(status) : Describe(status) + ": " + LastLine;
    // A clean exit counts as finished only for a source that can end; for an endless one it falls
    // through to the restart.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && End == SourceEnd::Finishes) {
        Active = false;
        events.push_back({SupervisorEvent::Kind::Finished, "The decoder has finished its source."});
        return;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == ExitUsage) {
        Active = false;
        events.push_back({SupervisorEvent::Kind::Refused, "The decoder refused its options (" + why +
                                                              "). Change them in Receiver settings."});
        return;
    }
    // Measured from the launch, so time spent waiting between runs does not count as healthy.
    if (Now() - StartedAt >= HealthyRun)
        Pause = FirstPause;
    RestartAt = Now() + Pause;
    events.push_back({SupervisorEvent::Kind::Died, "The decoder stopped (" + why +
                                                       "); it is started again in " +
                                                       std::to_string(Pause.count()) + " s."});
    // Takes effect at the next death: a decoder that keeps dying at once waits 1, 2, 4, 8, 16 and
    // then 30 s each time.
    Pause = std::min(Pause * 2, LongestPause);
}

std::string DecoderProgramPath() {
    std::error_code error;
    // With the error code, an unreadable link does not throw but leads to the bare name below,
    // which execvp looks up in the PATH.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / "caldrine-cw";
        if (access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return "caldrine-cw";
}
