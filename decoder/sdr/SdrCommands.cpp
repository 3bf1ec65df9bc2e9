// The radio commands: a source of IQ, the receiver that turns it into the sonde's audio, and the Morse
// chain's decoding loop behind it.
#include "decoder/sdr/SdrCommands.h"

#include "decoder/CharacterServer.h"
#include "decoder/CwOptions.h"
#include "decoder/Transmitter.h"
#include "decoder/audio/DecodingLoop.h"
#include "decoder/audio/FrameGrammar.h"
#include "decoder/audio/MorseDecoder.h"
#include "decoder/audio/StatusService.h"
#include "decoder/sdr/RtlTcpSource.h"
#include "decoder/sdr/SdrReceiver.h"
#include "decoder/sdr/SoapySource.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The span's bins on the status channel: enough for a waterfall across a screen, a fifth of a line's limit.
constexpr std::size_t DisplayBins = 512;

// Gathers one status line's radio part from the receiver's search, the source and the options. The
// frequency comes in from Decode, which settles it once for the whole run.
RadioStatus RadioStatusOf(const SdrReceiver& receiver, const IqSource& source, const SdrOptions& options,
                          double radioHz) {
    const SdrStatus found = receiver.Status();
    SpanSpectrum spectrum = receiver.Spectrum(DisplayBins);
    RadioStatus radio;
    radio.Locked = found.Locked;
    // The offset is counted from the tuning with the ppm error taken out, and CarrierHz is the
    // same place on the air: with a tuning of 400 MHz, an offset of 2500 Hz gives 400.0025 MHz. It
    // is 0 when the receiver knows no tuning.
    radio.OffsetHz = found.CarrierHz;
    radio.CarrierHz = found.RadioCarrierHz;
    radio.TuningHz = radioHz;
    radio.SpanHz = options.SpanHz;
    radio.RateHz = source.SampleRate();
    radio.GainDb = options.GainDb;
    // This is the whole correction the user asked for, not the remainder that Decode hands to the
    // receiver.
    radio.Ppm = options.Ppm;
    radio.LowHz = spectrum.LowHz;
    radio.HighHz = spectrum.HighHz;
    radio.SpectrumDb = std::move(spectrum.Db);
    radio.NoiseFloorDb = spectrum.NoiseFloorDb;
    radio.Overflows = source.Overflows();
    return radio;
}

// Runs a source to its end or to a stop request, then turns what happened into the exit status.
// `ppm` is only the part of the correction that the source has not made itself. The callbacks
// below hold references to locals of this function, so they must not be kept beyond it.
int Decode(const SdrOptions& options, IqSource& source, double ppm, const std::string& what) {
    SdrReceiverOptions receiverOptions;
    receiverOptions.SpanHz = options.SpanHz;
    receiverOptions.RadioHz = options.FrequencyHz;
    // The receiver moves the centre of its search by this: 0.5 ppm at 400 MHz shifts it by -200
    // Hz. Passing a part the radio has already corrected would shift it twice.
    receiverOptions.Ppm = ppm;
    receiverOptions.Report = [](const std::string& line) {
        std::fprintf(stderr, "caldrine-cw: %s\n", line.c_str());
    };
    // A source rate outside 16000 to 100000000 samples a second throws here, before the server is
    // set up.
    SdrReceiver receiver(source, receiverOptions);
    MorseDecoderOptions decoderOptions;
    decoderOptions.Configuration = options.Configuration;
    decoderOptions.Frames = options.Frames;
    // The decoder works at the rate of the receiver's audio, not the source's, so the receiver has
    // to exist first.
    MorseDecoder decoder(receiver.SampleRate(), decoderOptions);
    InstallSignalHandlers();
    CharacterServer server(options.SocketPath.empty() ? DefaultSocketPath() : options.SocketPath);
    std::printf("caldrine-cw listens on %s and sends the Morse decoded from %s, searching %g kHz each side\n",
                server.Path().c_str(), what.c_str(), options.SpanHz / 1e3);
    // Into a pipe or a file stdout is buffered in full, and this line would otherwise stay unseen
    // while the loop runs.
    std::fflush(stdout);
    DecodingOptions decoding;
    decoding.Echo = options.Echo;
    decoding.Realtime = options.Realtime;
    // The receiver can return no audio merely because a signal interrupted the radio's read, so an
    // empty read alone does not say that the input is over. These two conditions do.
    decoding.Stop = [&receiver] { return StopRequested() || receiver.Ended(); };
    const std::unique_ptr<StatusEmitter> emitter = ServeStatus(server.Path(), receiver.SampleRate());
    // The same choice as in the receiver's constructor. The two must agree, or the tuning in the
    // status would not match the carrier's frequency beside it.
    const double radioHz = options.FrequencyHz > 0.0 ? options.FrequencyHz : source.CenterHz();
    if (emitter)
        decoding.Observe = [&](std::span<const float> block, MorseDecoder& morse) {
            ObserveForStatus(*emitter, block, morse, [&](DecoderStatus& line) {
                line.Radio = RadioStatusOf(receiver, source, options, radioHz);
            });
        };
    DecodeToServer(receiver, decoder, server, decoding);
    if (options.Echo)
        std::printf("\n");
    std::fflush(stdout);
    int status = 0;
    // Acquisitions counts each time the search locks, so a carrier that was found and later lost
    // gives no warning. The warning leaves the exit status at 0.
    if (receiver.Status().Acquisitions == 0) {
        std::fprintf(stderr, "caldrine-cw: warning: no keyed carrier was found within %g kHz of the tuning\n",
                     options.SpanHz / 1e3);
    }
    // Asked only after the loop, when the source knows how it ended. An rtl_tcp server that closes
    // the connection or falls silent counts as damage; a stop by signal during a read does not.
    if (const std::string damage = source.Damage(); !damage.empty()) {
        std::fprintf(stderr, "caldrine-cw: warning: %s\n", damage.c_str());
        status = ExitDamagedInput;
    }
    if (decoder.Status().ReplacedSamples > 0)
        status = ExitDamagedInput;
    return status;
}

std::string Megahertz(double hz) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.4f MHz", hz / 1e6);
    return text;
}

// The recording is written first, so the summary appears only if writing did not throw, and can
// give the number of characters.
int Simulate(const SdrOptions& options) {
    const std::size_t characters = WriteSimulatedIq(options.Simulation, options.Sonde);
    const IqSimulationOptions& iq = options.Simulation;
    std::string snr = "no noise";
    if (iq.Tone.SnrDb) {
        char text[48];
        std::snprintf(text, sizeof(text), "SNR %g dB in 500 Hz", *iq.Tone.SnrDb);
        snr = text;
    }
    std::printf("caldrine-cw wrote %zu characters of a simulated Ulvane %s to %s: %g samples a second around "
                "%s, %g WPM, %s%s\n",
                characters, options.Sonde.Config.c_str(), iq.Path.c_str(), iq.SampleRate,
                Megahertz(iq.CenterHz).c_str(), iq.Tone.Wpm, snr.c_str(), IqConditionsText(iq).c_str());
    return 0;
}

} // namespace

// Picks the source and keeps it alive for the length of Decode, since the receiver holds only a
// reference to it. A command other than `simulate` or `iq` means a radio: rtl_tcp if an address
// was given, otherwise SoapySDR.
int RunSdrCommand(const SdrOptions& options) {
    if (!options.Configuration.empty())
        FrameGrammarOf(options.Configuration); // a bad string is refused before any radio is opened
    if (options.Command == "simulate")
        return Simulate(options);
    if (options.List) {
        const std::string devices = SoapyDeviceList();
        std::fputs(devices.c_str(), stdout);
        if (devices.empty())
            std::fprintf(stderr, "caldrine-cw: SoapySDR finds no device: is the dongle plugged in, and its "
                                 "SoapySDR module installed (soapysdr-module-all)?\n");
        return 0;
    }
    // The default rate is for radios only. The `iq` branch passes on options.Rate itself, so that
    // a 0 reaches OpenIqFile as 0 and not as a rate the user never gave.
    const double rate = options.Rate > 0.0 ? options.Rate : DongleRate;
    if (options.Command == "iq") {
        IqFileOptions fileOptions;
        fileOptions.Format = options.Format;
        fileOptions.SampleRate = options.Rate;
        const std::unique_ptr<IqSource> source = OpenIqFile(options.Input, fileOptions);
        return Decode(options, *source, options.Ppm, options.Input);
    }
    if (!options.RtlTcp.empty()) {
        RtlTcpSettings settings;
        settings.FrequencyHz = options.FrequencyHz;
        settings.SampleRate = rate;
        settings.GainDb = options.GainDb;
        // The receiver makes up the fraction: of 1.4 ppm the server gets 1 and Decode 0.4; of -2.6
        // the server gets -3 and Decode again 0.4.
        settings.Ppm = static_cast<int>(std::lround(options.Ppm)); // the server corrects whole ppm
        RtlTcpSource source(options.RtlTcp, settings);
        return Decode(options, source, options.Ppm - settings.Ppm,
                      "the " + source.Tuner() + " dongle at " + options.RtlTcp + " tuned to " +
                          Megahertz(options.FrequencyHz));
    }
    SoapySettings settings;
    settings.Arguments = options.Device;
    settings.FrequencyHz = options.FrequencyHz;
    settings.SampleRate = rate;
    settings.GainDb = options.GainDb;
    settings.Ppm = options.Ppm;
    SoapySource source(settings);
    // Here the source itself says how much of the correction is left, so it has to be constructed
    // before this is asked.
    return Decode(options, source, source.RemainingPpm(),
                  source.Description() + " tuned to " + Megahertz(options.FrequencyHz));
}
