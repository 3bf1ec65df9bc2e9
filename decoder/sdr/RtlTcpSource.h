// A dongle on another machine through an rtl_tcp server: its 12-byte greeting, then 8-bit IQ; the tuning,
// rate and gain are sent as its 5-byte commands (a command byte and a big-endian 32-bit value).
#pragma once

#include "decoder/sdr/IqSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RtlTcpSettings {
    double FrequencyHz = 0.0;
    double SampleRate = 2048000.0;
    std::optional<double> GainDb; // none: automatic
    int Ppm = 0;                  // the server's own whole-ppm correction
};

namespace RtlTcpCommand {
inline constexpr std::uint8_t Frequency = 0x01;
inline constexpr std::uint8_t SampleRate = 0x02;
inline constexpr std::uint8_t GainMode = 0x03; // 0 automatic, 1 manual
inline constexpr std::uint8_t Gain = 0x04;     // tenths of a dB
inline constexpr std::uint8_t Correction = 0x05;
inline constexpr std::uint8_t Agc = 0x08;
} // namespace RtlTcpCommand

// "HOST:PORT" ("[::1]:1234" for IPv6); raises std::invalid_argument.
std::pair<std::string, int> SplitHostPort(const std::string& address);

class RtlTcpSource : public IqSource {
public:
    // Connects and configures the dongle; raises std::runtime_error naming the server and the problem.
    RtlTcpSource(const std::string& address, const RtlTcpSettings& settings);
    ~RtlTcpSource() override;
    RtlTcpSource(const RtlTcpSource&) = delete;
    RtlTcpSource& operator=(const RtlTcpSource&) = delete;

    double SampleRate() const override { return Settings.SampleRate; }
    double CenterHz() const override { return Settings.FrequencyHz; }
    std::size_t Read(std::span<IqSample> out) override;
    std::string Damage() const override { return Closed; }
    // The tuner the server names in its greeting ("R820T"), or its number.
    std::string Tuner() const { return TunerName; }

private:
    void Send(std::uint8_t command, std::uint32_t value);

    std::string Address;
    RtlTcpSettings Settings;
    int Socket = -1;
    std::string TunerName;
    std::vector<std::uint8_t> Bytes;
    std::size_t Carried = 0; // a sample's first byte from the last read
    std::string Closed;
};
