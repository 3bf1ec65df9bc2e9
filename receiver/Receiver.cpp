// Choosing between a listening decoder and one of our own, and keeping the newest status fresh.
#include "receiver/Receiver.h"

#include "exchange/ExchangeClient.h"

#include <stdexcept>
#include <thread>

namespace {

// Tick drops the newest status once it is this old, so Status() goes empty instead of repeating
// what a silent decoder last said.
constexpr auto StatusLifetime = std::chrono::seconds(2);
constexpr auto ListenProbeInterval = std::chrono::milliseconds(50);

// Turns real running time into the sonde's time and cuts it to whole seconds: 10.5 s at a speedup
// of 6 gives "63".
std::string PracticeSince(std::chrono::steady_clock::duration running) {
    const double seconds = std::chrono::duration<double>(running).count() * PracticeSpeedup;
    return std::to_string(static_cast<long long>(seconds));
}

bool Listens(const std::string& socketPath) {
    ExchangeClient probe(socketPath);
    return probe.Open();
}

} // namespace

// Channel's path is derived from ExchangePath, which is ready by then only because the class
// declares it earlier; members are built in declaration order.
Receiver::Receiver(std::string exchangeSocketPath, std::string decoderProgram, const Clock& clock)
    : ExchangePath(std::move(exchangeSocketPath)), Now(clock), Child(std::move(decoderProgram), clock),
      Channel(StatusSocketPath(ExchangePath), clock) {}

Receiver::Outcome Receiver::Apply(const ReceiverSettings& settings, std::string& message) {
    Settings = settings;
    Result = Start(settings, message);
    return Result;
}

Receiver::Outcome Receiver::Start(const ReceiverSettings& settings, std::string& message) {
    // Our own decoder has to go before the probe below, or it could answer and be taken for one
    // that already listened.
    Child.Stop();
    if (settings.Source == ReceiverSource::External)
        return Outcome::External;
    if (Listens(ExchangePath))
        return Outcome::Listening;
    try {
        // Taken once per Apply and captured by value, so a decoder started again 20 s later gets
        // "--since 120". The settings are copied too, as the caller's object may be gone by then.
        const auto started = Now();
        Child.Start(
            [this, settings, started] {
                std::vector<std::string> arguments = DecoderArguments(settings);
                arguments.insert(arguments.end(), {"--socket", ExchangePath});
                // The practice sonde started again goes on with its flight: no frame comes twice.
                if (settings.Source == ReceiverSource::Practice && Now() - started >= std::chrono::seconds(1))
                    arguments.insert(arguments.end(), {"--since", PracticeSince(Now() - started)});
                return arguments;
            },
            settings.Source == ReceiverSource::Recording ? SourceEnd::Finishes : SourceEnd::Endless);
    } catch (const std::runtime_error& error) {
        message = error.what();
        return Outcome::Failed;
    }
    return Outcome::Started;
}

bool Receiver::WaitUntilListening(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Probing comes before the deadline check, so even a zero limit gets one attempt.
        if (Listens(ExchangePath))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(ListenProbeInterval);
    }
}

std::vector<SupervisorEvent> Receiver::Tick() {
    std::vector<SupervisorEvent> events = Child.Poll();
    // Age is measured with the injected clock from the arrival of the last status. A Tick that
    // brings one renews it and never expires it.
    if (auto status = Channel.Poll()) {
        Newest = std::move(status);
        NewestAt = Now();
        ++Received;
    } else if (Newest && Now() - NewestAt >= StatusLifetime) {
        Newest.reset();
    }
    return events;
}
