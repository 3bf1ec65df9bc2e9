// The SoapySDR source.
#include "decoder/sdr/SoapySource.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>

#include <stdexcept>

namespace {

// Opens the first SoapySDR device that matches the settings, tunes it and passes on its samples
// through blocking reads. The constructor either leaves an active stream or releases what it
// opened and throws. Read writes straight into the caller's buffer; once the device fails or stays
// quiet too long, the reason is kept in Stopped and later calls return 0 at once. Damage joins
// that reason with the count of overflows.
constexpr long ReadTimeoutMicroseconds = 1000000;
// Counted in reads that bring nothing; each waits at most one second, so ten of them make up to 10
// s.
constexpr int QuietSecondsAllowed = 10;

} // namespace

std::string SoapyDeviceList() {
    SoapySDR::setLogLevel(SOAPY_SDR_ERROR);
    std::string list;
    for (SoapySDR::Kwargs device : SoapySDR::Device::enumerate()) {
        std::string label;
        if (const auto it = device.find("label"); it != device.end()) {
            label = it->second;
            // Taking the label out here keeps it from the arguments: driver=rtlsdr, label=Stick,
            // serial=1 becomes "driver=rtlsdr,serial=1", a tab and "Stick".
            device.erase(it);
        }
        std::string arguments;
        for (const auto& [key, value] : device)
            arguments += (arguments.empty() ? "" : ",") + key + "=" + value;
        if (label.empty())
            label = arguments;
        // A tab or line break inside a module's text would cut the line wrongly.
        for (std::string* text : {&arguments, &label})
            for (char& c : *text)
                c = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        list += arguments + "\t" + label + "\n";
    }
    return list;
}

SoapySource::SoapySource(const SoapySettings& settings) : Settings(settings) {
    // The modules' own chatter stays off the decoder's status line; errors are reported here.
    SoapySDR::setLogLevel(SOAPY_SDR_ERROR);
    const SoapySDR::KwargsList found = SoapySDR::Device::enumerate(settings.Arguments);
    if (found.empty())
        throw std::runtime_error(
            "no SDR device found" +
            (settings.Arguments.empty() ? std::string() : " for \"" + settings.Arguments + "\"") +
            ": is the dongle plugged in, and its SoapySDR module installed (soapysdr-module-rtlsdr for an "
            "RTL-SDR, "
            "soapysdr-module-all for every kind)? Or use --rtl-tcp HOST:PORT");
    try {
        Device = SoapySDR::Device::make(found.front());
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot open the SDR device: " + std::string(error.what()));
    }
    if (Device == nullptr)
        throw std::runtime_error("cannot open the SDR device");
    try {
        const auto label = found.front().find("label");
        Name = label != found.front().end() ? label->second : Device->getHardwareKey();
        Device->setSampleRate(SOAPY_SDR_RX, 0, settings.SampleRate);
        // The device may settle on another rate than the one asked for, so the rate is read back.
        Rate = Device->getSampleRate(SOAPY_SDR_RX, 0);
        Device->setFrequency(SOAPY_SDR_RX, 0, settings.FrequencyHz);
        // The ppm goes either to the device or into Remaining, not both; otherwise the error would
        // be corrected twice.
        if (Device->hasFrequencyCorrection(SOAPY_SDR_RX, 0))
            Device->setFrequencyCorrection(SOAPY_SDR_RX, 0, settings.Ppm);
        else
            Remaining = settings.Ppm;
        if (settings.GainDb) {
            // Automatic gain has to be off before a fixed gain can hold.
            if (Device->hasGainMode(SOAPY_SDR_RX, 0))
                Device->setGainMode(SOAPY_SDR_RX, 0, false);
            Device->setGain(SOAPY_SDR_RX, 0, *settings.GainDb);
        } else if (Device->hasGainMode(SOAPY_SDR_RX, 0)) {
            Device->setGainMode(SOAPY_SDR_RX, 0, true);
        }
        // Read lets SoapySDR write into IqSample memory directly, so this format has to match that
        // type's layout.
        Stream = Device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32);
        if (Device->activateStream(Stream) != 0)
            throw std::runtime_error("it does not start streaming");
    } catch (const std::exception& error) {
        // A constructor that throws gets no destructor call, so the stream and then the device are
        // released here.
        if (Stream != nullptr)
            Device->closeStream(Stream);
        SoapySDR::Device::unmake(Device);
        throw std::runtime_error("cannot set up the SDR device " + Name + ": " + error.what());
    }
    // Written as a negation so that NaN is replaced by the requested rate as well as zero or a
    // negative one.
    if (!(Rate > 0.0))
        Rate = settings.SampleRate;
}

SoapySource::~SoapySource() {
    // The reverse of the order of setting up: the stream belongs to the device and has to go
    // first.
    Device->deactivateStream(Stream);
    Device->closeStream(Stream);
    SoapySDR::Device::unmake(Device);
}

std::size_t SoapySource::Read(std::span<IqSample> out) {
    if (!Stopped.empty() || out.empty())
        return 0;
    void* buffers[] = {out.data()};
    // The count starts anew with each call. Overflows do not add to it, since they show that the
    // device is still sending.
    for (int quiet = 0; quiet < QuietSecondsAllowed;) {
        int flags = 0;
        long long time = 0;
        const int got = Device->readStream(Stream, buffers, out.size(), flags, time, ReadTimeoutMicroseconds);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == SOAPY_SDR_TIMEOUT || got == 0)
            ++quiet;
        else if (got == SOAPY_SDR_OVERFLOW)
            ++OverflowCount; // samples lost while the computer was busy; the stream goes on
        else {
            Stopped = "the SDR device stopped streaming (" + std::string(SoapySDR::errToStr(got)) + ")";
            return 0;
        }
    }
    Stopped = "the SDR device sent nothing for " + std::to_string(QuietSecondsAllowed) + " s";
    return 0;
}

std::string SoapySource::Damage() const {
    std::string damage = Stopped;
    if (OverflowCount > 0)
        damage += (damage.empty() ? "" : "; ") + std::to_string(OverflowCount) +
                  " times the computer could not keep up with the SDR device and samples were lost";
    return damage;
}
