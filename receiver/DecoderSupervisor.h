// Runs the decoder program as a child: starts it with the chosen options, collects its messages, starts
// it again when it dies, and stops it. Plain POSIX, polled from the caller's timer; never blocks long.
#pragma once

#include "exchange/StatusChannel.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Something the user may want to know: a message of the decoder for the log, or a change of its state.
struct SupervisorEvent {
    enum class Kind {
        Output,   // a line the decoder printed
        Started,  // the decoder was started
        Died,     // it ended unexpectedly; it is started again after a pause
        Finished, // it ended its work (a recording decoded to its end): not started again
        Refused,  // it refused its options: starting it again would not help
    };
    Kind What;
    std::string Text;
};

// Whether the decoder's source can come to an end of its own. A recording does; a sound card, a radio and the
// practice sonde never do, so a decoder of theirs that ends at all, even cleanly (someone's SIGTERM, a
// session closing its processes), has died and is started again.
enum class SourceEnd { Finishes, Endless };

class DecoderSupervisor {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit DecoderSupervisor(std::string program, Clock clock = std::chrono::steady_clock::now);
    // Stops the decoder.
    ~DecoderSupervisor();
    DecoderSupervisor(const DecoderSupervisor&) = delete;
    DecoderSupervisor& operator=(const DecoderSupervisor&) = delete;

    // Stops a running decoder and starts one with these arguments. Raises std::runtime_error when the
    // program cannot be started at all (no such file, out of processes).
    void Start(std::vector<std::string> arguments, SourceEnd end = SourceEnd::Finishes);
    // The same, with arguments made anew for every start: a restart may continue where the last one ended.
    void Start(std::function<std::vector<std::string>()> arguments, SourceEnd end = SourceEnd::Finishes);
    // Asks the decoder to end (SIGTERM), and kills it when it has not ended within two seconds.
    void Stop();
    // Reads the decoder's output, notices its end and starts it again when due.
    std::vector<SupervisorEvent> Poll();

    bool Running() const { return Child > 0; }
    // Started and not given up on: running, or waiting to be started again.
    bool Supervising() const { return Active; }
    pid_t Pid() const { return Child; }
    const std::string& Program() const { return ProgramPath; }

private:
    void Launch();
    void ReadOutput(std::vector<SupervisorEvent>& events);
    void Ended(int status, std::vector<SupervisorEvent>& events);
    void CloseOutput();

    std::string ProgramPath;
    Clock Now;
    std::function<std::vector<std::string>()> Arguments;
    pid_t Child = -1;
    int Output = -1; // the read end of the child's stdout and stderr
    LineSplitter Lines;
    std::string LastLine; // the decoder's last words, for the message about its end
    bool Active = false;
    SourceEnd End = SourceEnd::Finishes;
    std::chrono::steady_clock::time_point StartedAt{};
    std::chrono::steady_clock::time_point RestartAt{};
    std::chrono::seconds Pause{1};
};

// The decoder program beside this program's executable, else "caldrine-cw" from the PATH.
std::string DecoderProgramPath();
