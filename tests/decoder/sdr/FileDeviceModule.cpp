// A SoapySDR device module for the tests: "driver=caldrinefile,file=REC.cu8,log=LOG" streams an 8-bit IQ
// recording through the real SoapySDR API as a dongle would, and writes every setting it is given to the
// log. Loaded through SOAPY_SDR_PLUGIN_PATH; at the recording's end the stream fails as an unplugged
// dongle's.
#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Registry.hpp>

#include <cstdlib>

#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Plays a recording from disk through SoapySDR's device interface. Find answers the library's
// searches and Make builds the device from the arguments Find returned, so both arguments the
// constructor needs are already checked there. Settings are only written to the log and leave the
// samples as recorded. The device is its own single stream, and its place in the recording is the
// position of File, which nothing rewinds.
class FileDevice : public SoapySDR::Device {
public:
    explicit FileDevice(const SoapySDR::Kwargs& args)
        : File(std::fopen(args.at("file").c_str(), "rb")), Log(args.at("log"), std::ios::app) {
        if (File == nullptr)
            throw std::runtime_error("cannot open " + args.at("file"));
    }
    ~FileDevice() override { std::fclose(File); }
    // File is a raw owned handle: a copy would close it a second time.
    FileDevice(const FileDevice&) = delete;
    FileDevice& operator=(const FileDevice&) = delete;

    std::string getDriverKey() const override { return "caldrinefile"; }
    std::string getHardwareKey() const override { return "caldrinefile"; }
    void setSampleRate(const int, const size_t, const double rate) override {
        Rate = rate;
        // std::endl flushes, so the line is in the log at once, while the device is still open.
        Log << "rate " << rate << std::endl;
    }
    double getSampleRate(const int, const size_t) const override { return Rate; }
    void setFrequency(const int, const size_t, const double frequency, const SoapySDR::Kwargs&) override {
        // Printed as a whole number because a stream shows a double with six significant digits:
        // 403000000.0 would come out as 4.03e+08.
        Log << "frequency " << static_cast<long long>(frequency) << std::endl;
    }
    bool hasGainMode(const int, const size_t) const override { return true; }
    void setGainMode(const int, const size_t, const bool automatic) override {
        Log << "gain " << (automatic ? "automatic" : "manual") << std::endl;
    }
    void setGain(const int, const size_t, const double value) override {
        Log << "gain " << value << std::endl;
    }
    SoapySDR::Stream* setupStream(const int, const std::string& format, const std::vector<size_t>&,
                                  const SoapySDR::Kwargs&) override {
        if (format != SOAPY_SDR_CF32)
            throw std::runtime_error("only CF32");
        // The handle only has to be non-null for the caller: the stream methods here ignore it and
        // use the device's own members, so closeStream has nothing to release.
        return reinterpret_cast<SoapySDR::Stream*>(this);
    }
    void closeStream(SoapySDR::Stream*) override {}
    int activateStream(SoapySDR::Stream*, const int, const long long, const size_t) override { return 0; }
    int readStream(SoapySDR::Stream*, void* const* buffs, const size_t numElems, int& flags,
                   long long& timeNs, const long) override {
        flags = 0;
        timeNs = 0;
        Bytes.resize(numElems * 2);
        const size_t got = std::fread(Bytes.data(), 1, Bytes.size(), File) / 2;
        if (got == 0)
            return SOAPY_SDR_STREAM_ERROR;
        auto* out = static_cast<std::complex<float>*>(buffs[0]);
        // Maps 0..255 evenly about the midpoint 127.5: byte 0 becomes -1, byte 255 becomes +1.
        for (size_t i = 0; i < got; ++i)
            out[i] = {(static_cast<float>(Bytes[2 * i]) - 127.5f) / 127.5f,
                      (static_cast<float>(Bytes[2 * i + 1]) - 127.5f) / 127.5f};
        return static_cast<int>(got);
    }

private:
    std::FILE* File;
    std::ofstream Log;
    double Rate = 0.0;
    std::vector<unsigned char> Bytes;
};

SoapySDR::KwargsList Find(const SoapySDR::Kwargs& args) {
    // Asked for every device, as a listing does: the recording the test names in the environment.
    const char* listed = std::getenv("CALDRINE_TEST_SOAPY_LISTED");
    if (args.empty() && listed != nullptr)
        return {{{"driver", "caldrinefile"},
                 {"file", listed},
                 {"log", "/dev/null"},
                 {"label", "test recording"}}};
    const auto driver = args.find("driver");
    // The constructor reads both keys with at(), which throws when one is absent, so incomplete
    // arguments are no match here.
    if (driver == args.end() || driver->second != "caldrinefile" || !args.contains("file") ||
        !args.contains("log"))
        return {};
    SoapySDR::Kwargs found = args;
    found["label"] = "test recording";
    return {found};
}

SoapySDR::Device* Make(const SoapySDR::Kwargs& args) {
    return new FileDevice(args);
}

// Constructing this global as the module loads is what enters Find and Make in SoapySDR's
// registry.
const SoapySDR::Registry Registration("caldrinefile", &Find, &Make, SOAPY_SDR_ABI_VERSION);

} // namespace
