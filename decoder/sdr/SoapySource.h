// A live radio through SoapySDR: whichever dongle its installed modules can open (RTL-SDR, Airspy,
// HackRF, SDRplay, or one on another machine through SoapyRemote).
#pragma once

#include "decoder/sdr/IqSource.h"

#include <cstdint>
#include <optional>
#include <string>

namespace SoapySDR {
class Device;
class Stream;
} // namespace SoapySDR

struct SoapySettings {
    std::string Arguments; // such as "driver=rtlsdr" or "driver=remote,remote=host"; empty: the first device
    double FrequencyHz = 0.0;
    double SampleRate = 2048000.0;
    std::optional<double> GainDb; // none: automatic
    double Ppm = 0.0;
};

// The devices SoapySDR's installed modules find, one a line: the arguments that open it (without its
// label), a tab, and its label for people. Nothing when none is found.
std::string SoapyDeviceList();

class SoapySource : public IqSource {
public:
    // Opens and tunes the device; raises std::runtime_error saying what is missing.
    explicit SoapySource(const SoapySettings& settings);
    ~SoapySource() override;
    SoapySource(const SoapySource&) = delete;
    SoapySource& operator=(const SoapySource&) = delete;

    double SampleRate() const override { return Rate; }
    double CenterHz() const override { return Settings.FrequencyHz; }
    std::size_t Read(std::span<IqSample> out) override;
    std::string Damage() const override;
    std::uint64_t Overflows() const override { return OverflowCount; }
    // The device's name as SoapySDR gives it; and the ppm left for the receiver to correct (all of it when
    // the device cannot correct its own frequency).
    std::string Description() const { return Name; }
    double RemainingPpm() const { return Remaining; }

private:
    SoapySettings Settings;
    SoapySDR::Device* Device = nullptr; // owned: SoapySDR's make/unmake pair
    SoapySDR::Stream* Stream = nullptr;
    double Rate = 0.0;
    std::string Name;
    double Remaining = 0.0;
    std::uint64_t OverflowCount = 0;
    std::string Stopped;
};
