// Helpers for tests that run caldrine-cw: a private temporary folder, the program as a child
// process, and a plain socket client.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// A fresh folder (mode 0700) removed with everything in it at the end of the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return Folder; }
    std::string File(const std::string& name) const { return Folder + "/" + name; }
    void Write(const std::string& name, const std::string& contents) const;

private:
    std::string Folder;
};

// caldrine-cw running as a child; killed and reaped at the end of the test if still running.
class DecoderProcess {
public:
    explicit DecoderProcess(const std::vector<std::string>& arguments);
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    // The next line of standard output, without its line break; empty when none came in time.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything written to standard output after what ReadLine took, once the program has ended.
    std::string RestOfOutput();
    std::string ErrorOutput();
    void WriteInput(const std::string& text);
    void Signal(int signalNumber);
    int ProcessId() const { return Pid; }
    // The exit code, or -1 when the program did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int Pid = -1;
    int Input = -1;
    int Output = -1;
    int Errors = -1;
    std::string Pending;
};

// A client of the decoder socket that reads with a deadline.
class SocketClient {
public:
    explicit SocketClient(const std::string& path);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;
    bool Connected() const { return Fd >= 0; }
    // Reads until the text holds the marker (or the peer closes, or the time runs out).
    std::string ReadUntil(const std::string& marker,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int Fd = -1;
    std::string Received;
};
