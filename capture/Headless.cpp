// Headless capture: arguments, the one-second cycle, the shared page, status lines and a clean stop.
#include "capture/Headless.h"

#include "capture/CaptureEngine.h"
#include "capture/ReceiverOnPage.h"
#include "datafile/DataFile.h"
#include "exchange/SocketPath.h"
#include "receiver/Receiver.h"
#include "web/FlightPublisher.h"
#include "web/LocalAddresses.h"
#include "web/WebServer.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <pthread.h>
#include <string_view>

namespace {

using namespace std::chrono_literals;

struct THeadlessOptions {
    std::string ConfigString;
    double Elevation = NAN;
    std::string File;
    std::optional<int> SharePort;
    std::string BindAddress = "0.0.0.0";
    std::optional<std::string> SourceLabel;   // else the receiver's, else a receiver
    std::optional<ReceiverSettings> Receiver; // the decoder to start and supervise
};

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

double ParseNumber(const std::string& text, const char* what) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        throw EUsage(std::string(what) + " is not a number: " + text);
    return value;
}

// "receiver", "simulated" or "replay", each with ":SPEEDUP" when sped up: the page's source label.
std::string ParseSource(const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const double speedup =
        colon == std::string::npos ? 1.0 : ParseNumber(text.substr(colon + 1), "The speed-up");
    if (speedup < 1.0)
        throw EUsage("The speed-up must be 1 or more: " + text);
    if (kind == "receiver")
        return SourceLabel(TFrameSource::Receiver, speedup);
    if (kind == "simulated")
        return SourceLabel(TFrameSource::Simulator, speedup);
    if (kind == "replay")
        return SourceLabel(TFrameSource::Replay, speedup);
    throw EUsage("--source is receiver, simulated or replay, with :SPEEDUP when sped up: " + text);
}

THeadlessOptions ParseOptions(const std::vector<std::string>& args) {
    THeadlessOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--headless")
            continue;
        if (i + 1 >= args.size())
            throw EUsage(name == "--config" || name == "--elevation" || name == "--file" ||
                                 name == "--share" || name == "--bind" || name == "--source" ||
                                 name == "--receiver"
                             ? name + " needs a value"
                             : "Unknown option " + name);
        const std::string& value = args[++i];
        if (name == "--config") {
            options.ConfigString = value;
        } else if (name == "--elevation") {
            options.Elevation = ParseNumber(value, "The launch elevation");
        } else if (name == "--file") {
            options.File = value;
        } else if (name == "--share") {
            const double port = ParseNumber(value, "The port");
            if (port < 0 || port > 65535 || port != std::floor(port))
                throw EUsage("The port must be a whole number from 0 to 65535: " + value);
            options.SharePort = static_cast<int>(port);
        } else if (name == "--bind") {
            options.BindAddress = value;
        } else if (name == "--source") {
            options.SourceLabel = ParseSource(value);
        } else if (name == "--receiver") {
            options.Receiver = ParseReceiverSource(value);
            if (!options.Receiver)
                throw EUsage(
                    "--receiver is practice, audio, audio:DEVICE, wav:FILE or external, with @HZ for the "
                    "tone: " +
                    value);
        } else {
            throw EUsage("Unknown option " + name);
        }
    }
    if (options.ConfigString.empty() || std::isnan(options.Elevation) || options.File.empty())
        throw EUsage("--config, --elevation and --file are all needed");
    return options;
}

std::string ClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void PrintStatus(std::ostream& out, const TCaptureEngine& engine, const TWebServer* server) {
    const std::vector<TSoundingPoint>& points = engine.Sounding().Points();
    out << ClockNow() << "  " << engine.FramesCaptured() << " frames";
    if (!points.empty() && std::isfinite(points.back().Altitude))
        out << ", altitude " << std::lround(points.back().Altitude) << " m";
    if (engine.DataWriter().WaitingCount() > 0)
        out << ", " << engine.DataWriter().WaitingCount() << " lines waiting to be written";
    if (server != nullptr)
        out << ", " << server->Viewers() << " viewers";
    out << std::endl;
}

// Seconds on the clock that times the warnings.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A warning is printed when it appears or changes, and its end once it is gone.
class TWarningPrinter {
public:
    void Show(std::ostream& err, const std::string& text) {
        if (text == Shown)
            return;
        if (!text.empty())
            err << ClockNow() << "  " << text << std::endl;
        else
            err << ClockNow() << "  No warning any more." << std::endl;
        Shown = text;
    }

private:
    std::string Shown;
};

// SIGINT and SIGTERM are blocked in every thread and taken by the cycle's wait, so a signal ends
// the cycle between ticks, never inside a write.
class TStopSignals {
public:
    TStopSignals() {
        sigemptyset(&Set);
        sigaddset(&Set, SIGINT);
        sigaddset(&Set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &Set, &Previous);
    }
    ~TStopSignals() { pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Waits until the time point; true when a stop signal came first.
    bool WaitUntil(std::chrono::steady_clock::time_point until) const {
        for (;;) {
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= 0s)
                return false;
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{static_cast<time_t>(nanoseconds / 1000000000),
                                static_cast<long>(nanoseconds % 1000000000)};
            const int signal = sigtimedwait(&Set, nullptr, &wait);
            if (signal == SIGINT || signal == SIGTERM)
                return true;
        }
    }

private:
    sigset_t Set{};
    sigset_t Previous{};
};

void Report(std::ostream& err, const TAppendReport& report) {
    if (report.Status == TAppendStatus::FailureBegan || report.Status == TAppendStatus::Recovered)
        err << report.Message << std::endl;
}

std::unique_ptr<TWebServer> StartSharing(TFlightFeed& feed, const THeadlessOptions& options,
                                         std::ostream& err) {
    auto server = std::make_unique<TWebServer>(feed);
    server->OnError = [&err](const std::string& message) { err << message << std::endl; };
    TWebServerOptions web;
    web.Port = *options.SharePort;
    web.BindAddress = options.BindAddress;
    web.ChartScriptPath = CALDRINE_CHART_SCRIPT;
    server->Start(web);
    return server;
}

// The decoder's messages and state changes; its once-a-second status line is left out.
void ReportDecoder(Receiver& decoder, std::ostream& err) {
    for (const SupervisorEvent& event : decoder.Tick())
        if (event.What != SupervisorEvent::Kind::Output ||
            !(event.Text.starts_with("tone ") || event.Text.starts_with("no signal")))
            err << event.Text << std::endl;
}

// With --receiver: the decoder started (unless one listens) and told the flight's configuration.
std::unique_ptr<Receiver> StartDecoder(const THeadlessOptions& options, const TUlvaneResult& config,
                                       std::ostream& err) {
    if (!options.Receiver)
        return nullptr;
    auto decoder = std::make_unique<Receiver>(ExchangeSocketPath(), DecoderProgramPath());
    std::string problem;
    if (decoder->Apply(*options.Receiver, problem) == Receiver::Outcome::Failed)
        throw std::runtime_error(problem);
    const bool listening = decoder->WaitUntilListening(3s);
    ReportDecoder(*decoder, err);
    if (!listening)
        throw std::runtime_error("The decoder does not listen on " + decoder->SocketPath());
    decoder->SetConfiguration(config.GetConfigString());
    return decoder;
}

void PrintAddresses(std::ostream& out, const TWebServer& server, const std::string& bindAddress) {
    for (const std::string& host : ServedAddresses(bindAddress))
        out << "Sharing the flight at " << ShareAddress(host, server.Port(), server.Token()) << std::endl;
}

int Capture(const THeadlessOptions& options, std::ostream& out, std::ostream& err) {
    TUlvaneResult config;
    config.SetConfigString(options.ConfigString);
    // A data file already holding a flight is never emptied by a mistyped command.
    std::error_code ignored;
    if (std::filesystem::file_size(options.File, ignored) > 0 && !ignored)
        throw EDataFileError(options.File + " already holds data; choose a new file name.");

    // Blocked before the server's threads start, which inherit the mask.
    const TStopSignals signals;
    // The server and the decoder link come first: a start that fails leaves no file behind.
    TFlightFeed feed;
    feed.SetSettings({options.SourceLabel.value_or(""), false, false, false});
    std::unique_ptr<TWebServer> server;
    if (options.SharePort)
        server = StartSharing(feed, options, err);
    const std::unique_ptr<Receiver> decoder = StartDecoder(options, config, err);
    if (decoder && !options.SourceLabel)
        feed.SetSettings({ReceiverSourceLabel(*decoder), false, false, false});
    TCaptureEngine engine(std::make_unique<TUlvaneReceiver>());
    engine.ConfigureFlight(config, options.Elevation);
    engine.ShareOn(&feed);
    engine.StartCapture(options.File, SteadySeconds());
    out << "Capturing " << config.GetConfigString() << " from " << options.Elevation << " m into "
        << options.File << std::endl;
    if (server)
        PrintAddresses(out, *server, options.BindAddress);

    TWarningPrinter warnings;
    auto next = std::chrono::steady_clock::now();
    auto nextStatus = next + 60s;
    bool stopping = false;
    while (!stopping) {
        Report(err, engine.Tick(SteadySeconds()).Append);
        warnings.Show(err, engine.WarningText(SteadySeconds()));
        if (decoder) {
            ReportDecoder(*decoder, err);
            feed.SetSignal(ReceiverSignal(*decoder));
        }
        if (std::chrono::steady_clock::now() >= nextStatus) {
            PrintStatus(out, engine, server.get());
            nextStatus += 60s;
        }
        next += 1s;
        stopping = signals.WaitUntil(next);
    }
    // Characters that arrived since the last tick are still taken and written.
    Report(err, engine.Tick(SteadySeconds()).Append);
    if (server)
        server->Stop();
    PrintStatus(out, engine, nullptr);
    if (engine.DataWriter().WaitingCount() > 0) {
        err << engine.DataWriter().WaitingSummary() << std::endl;
        return 1;
    }
    out << "Stopped; every frame is in " << options.File << std::endl;
    return 0;
}

} // namespace

bool IsHeadlessCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--headless")
            return true;
    return false;
}

std::string HeadlessUsage() {
    return "Usage: caldrine --headless --config STRING --elevation METRES --file PATH [--share PORT] "
           "[--bind ADDRESS] [--source KIND[:SPEEDUP]] [--receiver SOURCE]\n"
           "Captures a flight without windows until SIGINT or SIGTERM. --share serves the live page\n"
           "(port 0 picks a free one) on every IPv4 interface, on every interface with --bind ::, or on\n"
           "the IPv4 or IPv6 address --bind names. --source (receiver, simulated or replay, e.g.\n"
           "simulated:20) tells the page's viewers where the frames come from; without it they learn the\n"
           "source from --receiver, which starts the decoder and starts it again when it dies: practice,\n"
           "audio[:DEVICE], wav:FILE or external, @HZ for a tone.\n";
}

int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    THeadlessOptions options;
    try {
        options = ParseOptions(args);
    } catch (const EUsage& error) {
        err << error.what() << "\n" << HeadlessUsage();
        return 2;
    }
    try {
        return Capture(options, out, err);
    } catch (const EUlvaneConfigStringError& error) {
        err << "The configuration string " << options.ConfigString << " is not valid: " << error.what()
            << std::endl;
        return 2;
    } catch (const std::exception& error) {
        err << error.what() << std::endl;
        return 1;
    }
}
