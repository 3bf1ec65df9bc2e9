// The IQ simulation. The keying comes from the audio simulation's keyer, run at a quarter-rate tone so that
// the envelope is the magnitude of two neighbouring samples; the carrier, noise and the dongle's faults are
// made here at the recording's rate.
#include "decoder/sdr/IqSimulation.h"

#include "decoder/audio/Fading.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

constexpr int EnvelopeRate = 8000;
constexpr double QuarterTone = EnvelopeRate / 4.0;
constexpr double SnrBandwidthHz = 500.0;
constexpr double TargetRms = 0.2; // of the recording's full scale: 8-bit samples keep the noise well resolved
constexpr double PeakShare = 0.9; // the coherent signals' summed peak stays below full scale
// Mixed into the seed, once as it is and once shifted, so that noise and fading start from seeds
// that differ from each other and from the keyer's.
constexpr std::uint64_t NoiseSeedSalt = 0x49514e6f;
constexpr double DcPhase = 0.7;

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

double Amplitude(double db) {
    return std::pow(10.0, db / 20.0);
}

// A phasor turning at a frequency that can change; renormalised now and then against rounding.
class Oscillator {
public:
    // Only the step changes, not the current value, so the phase runs on without a jump when the
    // frequency is changed.
    void SetStep(double radiansPerSample) { Step = std::polar(1.0, radiansPerSample); }
    std::complex<double> Next() {
        const std::complex<double> value = Value;
        Value *= Step;
        if (++Count % 4096 == 0)
            Value /= std::abs(Value);
        return value;
    }

private:
    std::complex<double> Value{1.0, 0.0};
    std::complex<double> Step{1.0, 0.0};
    std::uint64_t Count = 0;
};

// Where the samples go: raw bytes (with a SigMF description), or a 2-channel WAV.
class IqWriter {
public:
    explicit IqWriter(const IqSimulationOptions& options) : Options(options) {
        const std::string& path = options.Path;
        for (const std::string_view suffix : {".sigmf-data", ".sigmf-meta", ".sigmf"})
            if (EndsWith(path, suffix))
                SigmfBase = path.substr(0, path.size() - suffix.size());
        if (EndsWith(path, ".wav") || EndsWith(path, ".WAV")) {
            SF_INFO info{};
            info.samplerate = static_cast<int>(std::lround(options.SampleRate));
            info.channels = 2;
            // WAV's 8-bit samples are unsigned, so S8 goes out as 16-bit samples like S16.
            info.format = SF_FORMAT_WAV | (options.Format == IqFormat::F32  ? SF_FORMAT_FLOAT
                                           : options.Format == IqFormat::U8 ? SF_FORMAT_PCM_U8
                                                                            : SF_FORMAT_PCM_16);
            Wav.reset(sf_open(path.c_str(), SFM_WRITE, &info));
            if (!Wav)
                throw std::runtime_error("cannot write the IQ file " + path + ": " + sf_strerror(nullptr));
            // Without clipping, libsndfile lets a value beyond full scale wrap to the opposite
            // sign when it converts to integers, and noise peaks can get there.
            sf_command(Wav.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
            return;
        }
        const std::string dataPath = SigmfBase.empty() ? path : SigmfBase + ".sigmf-data";
        Raw.reset(std::fopen(dataPath.c_str(), "wb"));
        if (!Raw)
            throw std::runtime_error("cannot write the IQ file " + dataPath);
        DataPath = dataPath;
    }

    void Write(const std::vector<std::complex<float>>& samples) {
        if (Wav) {
            const auto frames = static_cast<sf_count_t>(samples.size());
            if (sf_writef_float(Wav.get(), reinterpret_cast<const float*>(samples.data()), frames) != frames)
                throw std::runtime_error("cannot write the IQ file " + Options.Path + ": " +
                                         sf_strerror(Wav.get()));
            return;
        }
        Quantise(samples);
        if (std::fwrite(Bytes.data(), 1, Bytes.size(), Raw.get()) != Bytes.size())
            throw std::runtime_error("cannot write the IQ file " + DataPath + " (is the disk full?)");
    }

    // To be called after the last Write. Buffered bytes may fail only now, and the deleter drops
    // fclose's result, so this flush is where a full disk shows. The description follows once the
    // samples are out.
    void Finish() {
        if (Raw && std::fflush(Raw.get()) != 0)
            throw std::runtime_error("cannot write the IQ file " + DataPath + " (is the disk full?)");
        if (SigmfBase.empty())
            return;
        // Indexed by the value of IqFormat, so the order has to follow U8, S8, S16, F32 in its
        // declaration.
        static const char* const Types[] = {"cu8", "ci8", "ci16_le", "cf32_le"};
        nlohmann::json meta;
        meta["global"] = {{"core:datatype", Types[static_cast<int>(Options.Format)]},
                          {"core:sample_rate", Options.SampleRate},
                          {"core:version", "1.0.0"},
                          {"core:description", "simulated Ulvane sonde"}};
        meta["captures"] =
            nlohmann::json::array({{{"core:sample_start", 0}, {"core:frequency", Options.CenterHz}}});
        meta["annotations"] = nlohmann::json::array();
        std::ofstream out(SigmfBase + ".sigmf-meta", std::ios::binary);
        out << meta.dump(2) << '\n';
        if (!out.flush())
            throw std::runtime_error("cannot write " + SigmfBase + ".sigmf-meta");
    }

private:
    void Quantise(const std::vector<std::complex<float>>& samples) {
        const std::size_t values = samples.size() * 2;
        const auto* floats = reinterpret_cast<const float*>(samples.data());
        Bytes.resize(values * (BytesPerSample(Options.Format) / 2));
        switch (Options.Format) {
        case IqFormat::U8:
            // The inverse of ConvertIq's table: 0.2 becomes 153 and reads back as 0.2, and zero
            // rounds to 128. The clamp catches noise beyond full scale, which the cast would wrap.
            for (std::size_t i = 0; i < values; ++i)
                Bytes[i] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(127.5f + 127.5f * floats[i]), 0L, 255L));
            return;
        case IqFormat::S8:
            for (std::size_t i = 0; i < values; ++i)
                Bytes[i] = static_cast<std::uint8_t>(
                    static_cast<std::int8_t>(std::clamp(std::lround(128.0f * floats[i]), -128L, 127L)));
            return;
        case IqFormat::S16:
            for (std::size_t i = 0; i < values; ++i) {
                const auto value =
                    static_cast<std::int16_t>(std::clamp(std::lround(32768.0f * floats[i]), -32768L, 32767L));
                std::memcpy(&Bytes[2 * i], &value, 2);
            }
            return;
        case IqFormat::F32:
            std::memcpy(Bytes.data(), floats, values * sizeof(float));
            return;
        }
    }

    struct CloseStdio {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    struct CloseSndfile {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    const IqSimulationOptions& Options;
    std::string SigmfBase;
    std::string DataPath;
    std::unique_ptr<std::FILE, CloseStdio> Raw;
    std::unique_ptr<SNDFILE, CloseSndfile> Wav;
    std::vector<std::uint8_t> Bytes;
};

// Turns the keyer's envelope into the recording's samples.
class Band {
public:
    explicit Band(const IqSimulationOptions& options)
        : Options(options), Rate(options.SampleRate), Noise(options.Tone.Seed ^ NoiseSeedSalt),
          FadeRandom(options.Tone.Seed ^ (NoiseSeedSalt << 1)),
          Fades(options.Tone.Fading, EnvelopeRate, FadeRandom) {
        // A dongle whose clock runs fast tunes high, so signals appear low: 10 ppm at 403 MHz
        // shifts the band by -4030 Hz.
        const double shift = -options.Ppm * 1e-6 * options.CenterHz;
        // Peak adds amplitudes, as for the moment when the signals line up; power adds squares, as
        // for their average. Both are relative to the sonde's key-down level of 1.
        double peak = options.Tone.Fading.PeakGain();
        double power = 1.0;
        for (const SteadyCarrier& carrier : options.Carriers) {
            Carriers.emplace_back();
            Carriers.back().SetStep(2.0 * std::numbers::pi * (carrier.OffsetHz + shift) / Rate);
            CarrierAmplitudes.push_back(Amplitude(carrier.LevelDb));
            peak += CarrierAmplitudes.back();
            power += CarrierAmplitudes.back() * CarrierAmplitudes.back();
        }
        if (options.DcLevelDb) {
            Dc = std::polar(Amplitude(*options.DcLevelDb), DcPhase);
            peak += std::abs(Dc);
            power += std::norm(Dc);
        }
        if (options.Tone.SnrDb) {
            // Carrier power 1 over the noise's share in 500 Hz of its variance spread over the whole rate.
            const double variance = Rate / (SnrBandwidthHz * std::pow(10.0, *options.Tone.SnrDb / 10.0));
            Sigma = std::sqrt(variance / 2.0);
            power += variance;
        }
        // The stricter limit wins. With that variance and the sonde alone, 0.2 / sqrt(410.6) is
        // about 0.0099, far below 0.9 for a peak of 1. Noise has no part in the peak, so its rare
        // extremes are left to the clipping of the integer formats.
        Scale = std::min(TargetRms / std::sqrt(power), PeakShare / peak);
        QGain = Amplitude(options.ImbalanceDb);
        QSkew = options.ImbalanceDegrees * std::numbers::pi / 180.0;
    }

    // Appends the samples for the envelope's new part.
    void Add(const std::vector<float>& envelope, std::vector<std::complex<float>>& out) {
        for (const float level : envelope) {
            const std::complex<double> gain = Options.Tone.Fading.Active() ? Fades.Next() : 1.0;
            const std::complex<double> next = static_cast<double>(level) * gain;
            ++Envelopes;
            // The end is worked out from the total count, not by adding a rounded ratio, so
            // nothing drifts. At 2500000 samples a second the ratio is 312.5 and the first two
            // ends are 312 and 625, spans of 312 and 313.
            const auto end =
                static_cast<std::int64_t>(std::floor(static_cast<double>(Envelopes) * Rate / EnvelopeRate));
            const double span = static_cast<double>(end - Made);
            for (std::int64_t i = 0; Made < end; ++i, ++Made) {
                // A straight line from the previous level to the new one, reached at the last
                // sample of the span; holding the level instead would put steps at 8000 a second
                // into the spectrum.
                const double along = span > 0 ? static_cast<double>(i + 1) / span : 1.0;
                out.push_back(Sample(Previous + (next - Previous) * along));
            }
            Previous = next;
        }
    }

private:
    std::complex<float> Sample(std::complex<double> sonde) {
        // Made is 0 at the first sample, so the step is set before the oscillator is first used.
        // After that the frequency is refreshed every 1024 samples, half a millisecond at 2048000
        // samples a second.
        if (Made % 1024 == 0) {
            const double seconds = static_cast<double>(Made) / Rate;
            const double hz = Options.OffsetHz - Options.Ppm * 1e-6 * Options.CenterHz +
                              Options.DriftHzPerMinute * seconds / 60.0;
            Carrier.SetStep(2.0 * std::numbers::pi * hz / Rate);
        }
        // The carrier turns while the key is up too, so its phase carries over from one element to
        // the next. DC is added after the turning and stays at the centre.
        std::complex<double> value = sonde * Carrier.Next() + Dc;
        for (std::size_t i = 0; i < Carriers.size(); ++i)
            value += CarrierAmplitudes[i] * Carriers[i].Next();
        if (Sigma > 0.0)
            value += std::complex<double>(Gauss(Noise), Gauss(Noise)) * Sigma;
        // The mixer's Q path is a little louder and not quite at right angles to I.
        const double q = QGain * (value.imag() * std::cos(QSkew) + value.real() * std::sin(QSkew));
        return {static_cast<float>(value.real() * Scale), static_cast<float>(q * Scale)};
    }

    const IqSimulationOptions& Options;
    double Rate;
    std::mt19937_64 Noise;
    std::normal_distribution<double> Gauss;
    // Must be declared before Fades: members are built in this order, and Fades is given this
    // generator in its constructor.
    std::mt19937_64 FadeRandom;
    Fading Fades;
    Oscillator Carrier;
    std::vector<Oscillator> Carriers;
    std::vector<double> CarrierAmplitudes;
    std::complex<double> Dc;
    double Sigma = 0.0;
    double Scale = 1.0;
    double QGain = 1.0;
    double QSkew = 0.0;
    std::int64_t Envelopes = 0;
    std::int64_t Made = 0;
    std::complex<double> Previous;
};

// The part of the transmission whose keying ends within the seconds left.
std::string FittingPart(const KeyedTone& tone, const std::string& transmission, double secondsLeft) {
    std::size_t fits = 0;
    // Grows the part one character at a time until the next would run over. When not even the
    // first character fits, the result is empty.
    while (fits < transmission.size() && tone.SecondsOf(transmission.substr(0, fits + 1)) <= secondsLeft)
        ++fits;
    return transmission.substr(0, fits);
}

} // namespace

std::size_t WriteSimulatedIq(const IqSimulationOptions& options, const SimulatorOptions& sondeOptions) {
    // Negated so that NaN fails as well. The bound gives each envelope value at least two samples.
    if (!(options.SampleRate >= 2.0 * EnvelopeRate))
        throw std::runtime_error("the IQ sample rate must be at least 16000");
    SondeSimulator sonde(sondeOptions);
    IqWriter writer(options);
    std::ofstream sent;
    if (!options.SentPath.empty()) {
        sent.open(options.SentPath, std::ios::binary);
        if (!sent)
            throw std::runtime_error("cannot write " + options.SentPath);
    }
    KeyedToneOptions keyer = options.Tone;
    keyer.ToneHz = QuarterTone;
    keyer.SampleRate = EnvelopeRate;
    // Only the keying is wanted from the keyer. Noise, fading and drift are switched off because
    // Band makes them itself; left on, they would count twice and noise would spoil the envelope.
    keyer.SnrDb.reset();
    keyer.Fading = {};
    keyer.DriftHzPerMinute = 0.0;
    keyer.OtherSignalsGain = 0.0;
    KeyedTone tone(keyer);
    Band band(options);
    std::vector<float> audio;
    std::vector<float> envelope;
    std::vector<std::complex<float>> samples;
    float last = 0.0f;
    auto emit = [&] {
        envelope.resize(audio.size());
        for (std::size_t i = 0; i < audio.size(); ++i) {
            // At a quarter of the rate neighbours are 90 degrees apart, so they are A sin x and A
            // cos x up to sign, and hypot gives A whatever the phase. Dividing by the keyer's
            // amplitude makes key-down 1, the level Band reckons with.
            envelope[i] = std::hypot(audio[i], last) / static_cast<float>(tone.Amplitude());
            last = audio[i];
        }
        samples.clear();
        band.Add(envelope, samples);
        writer.Write(samples);
        audio.clear();
    };
    const double end = options.Minutes * 60.0;
    std::size_t keyed = 0;
    tone.Pause(options.LeadSeconds, audio);
    emit();
    for (;;) {
        const double switchedOn = tone.Seconds() - options.LeadSeconds;
        // The added space parts this transmission from the next; it is keyed and counted like the
        // other characters.
        const std::string transmission = sonde.NextTransmission(switchedOn) + " ";
        const std::string part = FittingPart(tone, transmission, end - tone.Seconds());
        tone.Key(part, audio);
        keyed += part.size();
        if (sent)
            sent << part;
        emit();
        // A shortened part means that time has run out. A transmission that just fits keeps the
        // loop going once more unless the sonde has landed, and the next part is then cut short
        // and ends it.
        if (part.size() < transmission.size() || sonde.Landed())
            break;
    }
    writer.Finish();
    if (sent && !sent.flush())
        throw std::runtime_error("cannot write " + options.SentPath);
    return keyed;
}

std::string IqConditionsText(const IqSimulationOptions& options) {
    std::string text;
    char part[120];
    auto add = [&](const char* format, auto... values) {
        // Cuts off at 119 characters rather than overrun part; %g keeps six significant digits, so
        // 1234567 prints as 1.23457e+06.
        std::snprintf(part, sizeof(part), format, values...);
        text += part;
    };
    // The offset is printed in any case, the other conditions only when set.
    add(", carrier %+g Hz from the centre", options.OffsetHz);
    if (options.DriftHzPerMinute != 0.0)
        add(", drifting %g Hz/min", options.DriftHzPerMinute);
    if (options.Tone.Fading.RayleighDopplerHz > 0.0)
        add(", Rayleigh fading (%g Hz Doppler)", options.Tone.Fading.RayleighDopplerHz);
    if (options.Tone.Fading.Scattered)
        text += ", fading";
    if (options.Ppm != 0.0)
        add(", %+g ppm", options.Ppm);
    if (options.DcLevelDb)
        add(", DC spike %+g dB", *options.DcLevelDb);
    for (const SteadyCarrier& carrier : options.Carriers)
        add(", steady carrier %+g Hz at %+g dB", carrier.OffsetHz, carrier.LevelDb);
    if (options.ImbalanceDb != 0.0 || options.ImbalanceDegrees != 0.0)
        add(", IQ imbalance %g dB %g degrees", options.ImbalanceDb, options.ImbalanceDegrees);
    return text;
}
