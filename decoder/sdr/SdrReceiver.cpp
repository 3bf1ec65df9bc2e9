// The receiver.
#include "decoder/sdr/SdrReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr double ChunkSeconds = 0.02;     // of the radio's samples read at a time
constexpr std::size_t FitReadings = 24;   // the probe's readings nearest the channel's time, about 6 s
constexpr std::size_t FirstReadings = 24; // waited for once the carrier is found
constexpr double ProbeLagSeconds = 0.13;
constexpr double KeepSeconds = 12.0; // readings this far behind the channel are dropped
constexpr std::size_t MinimumReadings = 3;
constexpr double ExtraDelaySeconds = 1.0;
constexpr double WaitSeconds = 10.0;
constexpr double OutlierHz = 8.0;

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

struct Line {
    double Offset = 0.0, Slope = 0.0;
    double At(double t) const { return Offset + Slope * t; }
};

// Least squares; a level alone for fewer than three points.
template <typename Points>
Line FitLine(const Points& points) {
    double n = 0.0, st = 0.0, sf = 0.0, stt = 0.0, stf = 0.0;
    for (const auto& p : points) {
        n += 1.0;
        st += p.T;
        sf += p.Hz;
        stt += p.T * p.T;
        stf += p.T * p.Hz;
    }
    const double spread = n * stt - st * st;
    if (n < 3.0 || spread < 1e-9)
        return {sf / n, 0.0};
    return {(sf * stt - st * stf) / spread, (n * stf - st * sf) / spread};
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
        Channelise(Delayed.size());
        return !Audio.empty();
    }
    Wide.clear();
    Span.Push(std::span<const IqSample>(Raw.data(), count), Wide);
    Search.Push(Wide);
    const bool locked = Search.Locked();
    if (locked && !WasLocked) {
        // The window that found the carrier has not been through the channel yet: it is tuned from its start.
        Readings.clear();
        Tuned = Search.CarrierHz();
        EverLocked = true;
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
    } else if (!locked && WasLocked && Options.Report) {
        Options.Report("carrier lost; searching the span again");
    }
    WasLocked = locked;
    if (locked) {
        // A reading sums the last quarter second: it belongs to the middle of it.
        const auto probeLag = static_cast<std::uint64_t>(ProbeLagSeconds * Span.OutputRate());
        Probe.SetCarrier(Search.CarrierHz());
        ProbeAudio.clear();
        Probe.Push(Wide, ProbeAudio);
        for (const double hz : Probe.TakeReadings())
            Readings.push_back({Search.Samples() - std::min(Search.Samples(), probeLag), hz});
    }
    Delayed.insert(Delayed.end(), Wide.begin(), Wide.end());
    // Behind the search by its window and a little more, so that the keying which found the carrier and the
    // follower's readings on both sides of the channel's time are there.
    const auto delay = static_cast<std::size_t>(Search.WindowSamples()) +
                       static_cast<std::size_t>(ExtraDelaySeconds * Span.OutputRate());
    // Just after the carrier was found, the channel waits for the follower's first readings: the keying
    // that found it is tuned by a line through them rather than by the search's coarse bin.
    const bool waiting = locked && Readings.size() < FirstReadings &&
                         Delayed.size() < delay + static_cast<std::size_t>(WaitSeconds * Span.OutputRate());
    if (Delayed.size() > delay && !waiting)
        Channelise(Delayed.size() - delay);
    return true;
}

void SdrReceiver::Channelise(std::size_t count) {
    constexpr std::size_t Step = 2048;
    std::vector<IqSample> chunk;
    while (count > 0) {
        const std::size_t take = std::min(count, Step);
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

// The carrier at a sample, from a straight line through the probe's readings nearest to it, on both sides
// where the channel runs behind the search: the tuning then moves smoothly and without lag, which the Morse
// chain's coherent detection needs of a carrier drifting kilohertz a minute. Readings of a noise peak while
// the sonde pauses lie far off the line and are left out, the worst first.
double SdrReceiver::CarrierAt(std::uint64_t at) {
    const auto keep = static_cast<std::uint64_t>(KeepSeconds * Span.OutputRate());
    while (Readings.size() > FitReadings && Readings.front().At + keep < at)
        Readings.pop_front();
    if (Readings.empty())
        return Tuned;
    // The nearest readings: a run of them, slid along while the next one is nearer than the first.
    std::size_t first = 0;
    const auto distance = [&](std::size_t i) {
        return Readings[i].At > at ? Readings[i].At - at : at - Readings[i].At;
    };
    while (first + FitReadings < Readings.size() && distance(first + FitReadings) < distance(first))
        ++first;
    const std::size_t last = std::min(Readings.size(), first + FitReadings);
    struct Point {
        double T, Hz;
    };
    std::vector<Point> points;
    for (std::size_t i = first; i < last; ++i)
        points.push_back({(static_cast<double>(Readings[i].At) - static_cast<double>(at)) / Span.OutputRate(),
                          Readings[i].Hz});
    for (;;) {
        const Line line = FitLine(points);
        const auto worst =
            std::max_element(points.begin(), points.end(), [&](const Point& a, const Point& b) {
                return std::abs(a.Hz - line.At(a.T)) < std::abs(b.Hz - line.At(b.T));
            });
        if (points.size() <= MinimumReadings || std::abs(worst->Hz - line.At(worst->T)) <= OutlierHz) {
            Tuned = line.At(0.0);
            return Tuned;
        }
        points.erase(worst);
    }
}
