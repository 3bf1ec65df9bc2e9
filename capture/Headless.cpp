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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <pthread.h>

namespace {

using namespace std::chrono_literals;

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

    // Waits until the time point; true when a stop signal came first. A cycle running late still
    // looks for a signal, so that catching up never delays a stop.
    bool WaitUntil(std::chrono::steady_clock::time_point until) const {
        for (;;) {
            const auto left = std::max(until - std::chrono::steady_clock::now(),
                                       std::chrono::steady_clock::duration::zero());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{static_cast<time_t>(nanoseconds / 1000000000),
                                static_cast<long>(nanoseconds % 1000000000)};
            const int signal = sigtimedwait(&Set, nullptr, &wait);
            if (signal == SIGINT || signal == SIGTERM)
                return true;
            if (left == std::chrono::steady_clock::duration::zero())
                return false;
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
    feed.SetSettings({options.SourceLabel.value_or(""), {}});
    std::unique_ptr<TWebServer> server;
    if (options.SharePort)
        server = StartSharing(feed, options, err);
    const std::unique_ptr<Receiver> decoder = StartDecoder(options, config, err);
    if (decoder && !options.SourceLabel)
        feed.SetSettings({ReceiverSourceLabel(*decoder), {}});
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

int RunHeadless(const THeadlessOptions& options, std::ostream& out, std::ostream& err) {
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
