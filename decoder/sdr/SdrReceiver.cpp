// The receiver.
#include "decoder/sdr/SdrReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr double ChunkSeconds = 0.02;     // of the radio's samples read at a time
constexpr std::size_t FirstReadings = 24; // waited for once the carrier is found, before its line tunes
constexpr double ProbeLagSeconds = 0.13;
constexpr double ExtraDelaySeconds = 1.0;
constexpr double WaitSeconds = 10.0;
constexpr double HistorySeconds = 8.0;    // held further behind while searching: a weak sonde takes that long
constexpr std::size_t ChannelStep = 2048; // span samples tuned alike

double SpanCentre(const SdrReceiverOptions& options, double radioHz) {
    // A radio whose oscillator runs fast by some ppm shows every signal that much lower.
    return -options.Ppm * 1e-6 * radioHz;
}

std::string Where(double offsetHz, double radioHz) {
    char text[96];
    if (radioHz > 0.0)
        std::snprintf(text, sizeof(text), "%.4f MHz (%+.1f kHz from the tuning)", radioHz / 1e6,
                      offsetHz / 1e3);
    else
        std::snprintf(text, sizeof(text), "%+.1f kHz from the centre", offsetHz / 1e3);
    return text;
}

// The receiver's rates: the channel needs 16 kS/s; past 100 MS/s no radio here delivers, and the span's
// filter would grow beyond reason.
double CheckedRate(double rate) {
    if (!(rate >= 16000.0) || !(rate <= 100e6)) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "a sample rate of %g cannot be received: from 16000 to 100000000 samples a second",
                      rate);
        throw std::runtime_error(text);
    }
    return rate;
}

constexpr double FloorDb = -120.0;

float Decibels(double power, double fullScale) {
    return static_cast<float>(power > 0.0 ? std::max(FloorDb, 10.0 * std::log10(power / fullScale))
                                          : FloorDb);
}

} // namespace

std::vector<float> ThinnedDb(std::span<const float> power, std::size_t bins, double fullScale) {
    bins = std::min(bins, power.size());
    std::vector<float> row(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const std::size_t first = k * power.size() / bins;
        const std::size_t end = std::max(first + 1, (k + 1) * power.size() / bins);
        const float strongest = *std::max_element(power.begin() + static_cast<std::ptrdiff_t>(first),
                                                  power.begin() + static_cast<std::ptrdiff_t>(end));
        row[k] = Decibels(static_cast<double>(strongest), fullScale);
    }
    return row;
}

SdrReceiver::SdrReceiver(IqSource& source, const SdrReceiverOptions& options)
    : Source(source), Options(options), RadioHz(options.RadioHz > 0.0 ? options.RadioHz : source.CenterHz()),
      Span(CheckedRate(source.SampleRate()), 2.0 * options.SpanHz, SpanCentre(options, RadioHz)),
      Search(Span.OutputRate(), CarrierTrackerOptions{.SpanHz = options.SpanHz}),
      Channel(Span.OutputRate(), options.ToneHz), Probe(Span.OutputRate(), options.ToneHz) {
    Channel.SetCarrier(0.0);
    Raw.resize(std::max<std::size_t>(4096, static_cast<std::size_t>(source.SampleRate() * ChunkSeconds)));
}

std::size_t SdrReceiver::Read(std::span<float> out) {
    while (AudioUsed == Audio.size()) {
        Audio.clear();
        AudioUsed = 0;
        if (!Fill())
            return 0;
    }
    const std::size_t count = std::min(out.size(), Audio.size() - AudioUsed);
    std::copy_n(Audio.begin() + static_cast<std::ptrdiff_t>(AudioUsed), count, out.begin());
    AudioUsed += count;
    return count;
}

double SdrReceiver::ToRadio(double hz) const {
    return RadioHz > 0.0 ? RadioHz + hz : 0.0;
}

SdrStatus SdrReceiver::Status() const {
    SdrStatus status = Current;
    status.Locked = Search.Locked();
    status.CarrierHz = Span.CentreHz() + Search.CarrierHz() - SpanCentre(Options, RadioHz);
    status.RadioCarrierHz = ToRadio(status.CarrierHz);
    return status;
}

SpanSpectrum SdrReceiver::Spectrum(std::size_t bins) const {
    const std::vector<float>& power = Search.Spectrum();
    // Bin b lies (b - half) bins from the span's centre; the span's centre is the tuning moved for ppm.
    // NOLINTNEXTLINE(bugprone-integer-division): the middle bin is a whole one
    const double half = static_cast<double>(power.size() / 2) + 0.5;
    const double centre = Span.CentreHz() - SpanCentre(Options, RadioHz);
    SpanSpectrum spectrum;
    spectrum.LowHz = centre - half * Search.BinHz();
    spectrum.HighHz = centre + half * Search.BinHz();
    spectrum.Db = ThinnedDb(power, bins, Search.FullScalePower());
    spectrum.NoiseFloorDb =
        static_cast<double>(Decibels(static_cast<double>(Search.NoiseFloor()), Search.FullScalePower()));
    return spectrum;
}

bool SdrReceiver::Fill() {
    if (Ended_)
        return false;
    const std::size_t count = Source.Read(Raw);
    if (count == 0 && Source.Progress() < 0.0 && Source.Damage().empty())
        return false; // a live source interrupted by a signal: the decoding loop decides whether to stop
    if (count == 0) {
        // The end: what waited behind the search goes out too.
        Ended_ = true;
        if (WasLocked && !Replayed)
            ReplayHistory();
        Channelise(Delayed.size());
        return !Audio.empty();
    }
    Wide.clear();
    Span.Push(std::span<const IqSample>(Raw.data(), count), Wide);
    Search.Push(Wide);
    const bool locked = Search.Locked();
    if (locked && !WasLocked)
        Found();
    else if (!locked && WasLocked && Options.Report)
        Options.Report("carrier lost; searching the span again");
    WasLocked = locked;
    if (locked)
        ReadCarrier();
    Delayed.insert(Delayed.end(), Wide.begin(), Wide.end());
    // Behind the search by its window and a little more, so that the keying which found the carrier and the
    // probe's readings on both sides of the channel's time are there; while searching, further behind, so
    // that the sonde's keying before it was found is there too once it is.
    const auto window = static_cast<std::size_t>(Search.WindowSamples()) +
                        static_cast<std::size_t>(ExtraDelaySeconds * Span.OutputRate());
    const std::size_t behind =
        locked ? window : window + static_cast<std::size_t>(HistorySeconds * Span.OutputRate());
    // Just after the carrier was found, the channel waits for the probe's first readings: what it holds is
    // tuned by a line through them rather than by the search's coarse bin.
    const bool waiting =
        locked && Drift.Size() < FirstReadings &&
        Search.Samples() - FoundAt < static_cast<std::uint64_t>(WaitSeconds * Span.OutputRate());
    if (waiting)
        return true;
    if (locked && !Replayed)
        ReplayHistory();
    if (Delayed.size() > behind)
        Channelise(Delayed.size() - behind);
    return true;
}

void SdrReceiver::Found() {
    Drift.Clear();
    Tuned = Search.CarrierHz();
    EverLocked = true;
    Replayed = false;
    FoundAt = Search.Samples();
    ++Current.Acquisitions;
    const double seconds = static_cast<double>(Search.Samples()) / Span.OutputRate();
    if (Current.FirstFoundSeconds < 0.0)
        Current.FirstFoundSeconds = seconds;
    const SdrStatus status = Status();
    if (Options.Report) {
        char after[48];
        std::snprintf(after, sizeof(after), " after %.1f s", seconds);
        Options.Report("carrier found at " + Where(status.CarrierHz, status.RadioCarrierHz) + after);
    }
}

void SdrReceiver::ReadCarrier() {
    // A reading sums the last quarter second: it belongs to the middle of it.
    const double now = static_cast<double>(Search.Samples()) / Span.OutputRate();
    // The probe reads the carrier only within 50 Hz of its tuning: once the line stands, it tunes better
    // than the follower, whose peak at a weak signal wanders by more.
    const std::optional<double> line = Drift.Size() >= FirstReadings ? Drift.At(now) : std::nullopt;
    Probe.SetCarrier(line.value_or(Search.CarrierHz()));
    ProbeAudio.clear();
    Probe.Push(Wide, ProbeAudio);
    for (const NarrowChannel::Reading& reading : Probe.TakeReadings())
        Drift.Add({now - ProbeLagSeconds, reading.Hz, reading.Weight});
}

// Once the probe's first readings give a line, every span sample held - from before the carrier was found,
// and since, when the probe was tuned by the search's coarse peak - is read again by a probe tuned by it,
// and the line is drawn through those readings instead: the channel then follows the drift from the start.
void SdrReceiver::ReplayHistory() {
    Replayed = true;
    const CarrierDrift first = Drift;
    Drift.Clear();
    NarrowChannel replay(Span.OutputRate(), Options.ToneHz);
    std::vector<IqSample> chunk;
    for (std::size_t at = 0; at < Delayed.size(); at += ChannelStep) {
        const std::size_t take = std::min(ChannelStep, Delayed.size() - at);
        const double seconds = static_cast<double>(Channelled + at + take) / Span.OutputRate();
        replay.SetCarrier(first.At(seconds).value_or(Tuned));
        chunk.assign(Delayed.begin() + static_cast<std::ptrdiff_t>(at),
                     Delayed.begin() + static_cast<std::ptrdiff_t>(at + take));
        ProbeAudio.clear();
        replay.Push(chunk, ProbeAudio);
        for (const NarrowChannel::Reading& reading : replay.TakeReadings())
            Drift.Add({seconds - ProbeLagSeconds, reading.Hz, reading.Weight});
    }
}

void SdrReceiver::Channelise(std::size_t count) {
    std::vector<IqSample> chunk;
    while (count > 0) {
        const std::size_t take = std::min(count, ChannelStep);
        if (!EverLocked) {
            // Nothing found yet: silence rather than whatever sits at the centre, such as the DC spike.
            Audio.resize(Audio.size() +
                         static_cast<std::size_t>(
                             static_cast<double>(take) * Channel.OutputRate() / Span.OutputRate() + Owed));
            Owed =
                std::fmod(static_cast<double>(take) * Channel.OutputRate() / Span.OutputRate() + Owed, 1.0);
            Delayed.erase(Delayed.begin(), Delayed.begin() + static_cast<std::ptrdiff_t>(take));
            Channelled += take;
            count -= take;
            continue;
        }
        Channel.SetCarrier(CarrierAt(Channelled + take / 2));
        chunk.assign(Delayed.begin(), Delayed.begin() + static_cast<std::ptrdiff_t>(take));
        Delayed.erase(Delayed.begin(), Delayed.begin() + static_cast<std::ptrdiff_t>(take));
        Channel.Push(chunk, Audio);
        Channelled += take;
        count -= take;
    }
}

// The carrier at a span sample, from the drift's line through the probe's readings, which reach past the
// channel's time where the channel runs behind the search: the tuning then moves smoothly and without lag.
double SdrReceiver::CarrierAt(std::uint64_t at) {
    const double seconds = static_cast<double>(at) / Span.OutputRate();
    Drift.Forget(seconds);
    Tuned = Drift.At(seconds).value_or(Tuned);
    return Tuned;
}
