// The status lines: level and clipping measured on the raw input, a Hann-windowed FFT (FFTW, already the
// decoder's) for the spectrum row, and the requests cut into lines per client.
#include "decoder/StatusEmitter.h"

#include "decoder/audio/FftwHandles.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

using FftwHandles::FftwFree;
using FftwHandles::PlanDestroy;
using FftwHandles::PowerOfTwoAtLeast;

namespace {

// A sample this close to full scale was most likely clipped by the sound card or the recording.
constexpr float ClipLevel = 0.999f;
// The lowest reading, reached at a power of 1e-12. Silence gets it too, since its logarithm would
// be minus infinity.
constexpr double FloorDb = -120.0;
constexpr auto LineInterval = std::chrono::milliseconds(100);
// At 8000 Hz this asks for 800 samples, which are rounded up to a power of two, 1024, for the FFT.
constexpr double WindowSeconds = 0.1;

double Decibels(double power) {
    return power > 0.0 ? std::max(FloorDb, 10.0 * std::log10(power)) : FloorDb;
}

} // namespace

// Holds the newest samples and the buffers of one FFT. Members are built in the order declared and
// destroyed in reverse, so the plan, which points into In and Out, must stay declared after them.
struct SpectrumRow::Impl {
    double Rate;
    std::size_t Bins;
    // Capped at half the sample rate, above which there are no FFT bins: at 4000 Hz a wish for
    // 3000 becomes 2000.
    double High;
    int N;
    std::vector<float> Window;
    double Scale = 0.0; // the windowed full-scale sine's peak magnitude
    // Kept unwindowed, oldest first, and at most N long.
    std::vector<float> Recent;
    std::unique_ptr<float, FftwFree> In;
    std::unique_ptr<fftwf_complex, FftwFree> Out;
    std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDestroy> Plan;

    Impl(double rate, std::size_t bins, double high)
        : Rate(rate), Bins(bins), High(std::min(high, rate / 2.0)),
          N(PowerOfTwoAtLeast(rate * WindowSeconds)), Window(static_cast<std::size_t>(N)),
          In(static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(N)))),
          Out(static_cast<fftwf_complex*>(
              fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(N / 2 + 1)))),
          Plan(fftwf_plan_dft_r2c_1d(N, In.get(), Out.get(), FFTW_ESTIMATE)) {
        double sum = 0.0;
        for (int i = 0; i < N; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / N);
            Window[static_cast<std::size_t>(i)] = static_cast<float>(w);
            sum += w;
        }
        // The Hann window sums to N / 2, and a real sine puts half its amplitude into its
        // positive-frequency bin, so 1024 points give a scale of 256.
        Scale = sum / 2.0;
    }

    // The bin must lie between 0 and N / 2, the entries that a real-input transform fills. A
    // full-scale sine gives 1, hence 0 dB.
    double Power(int bin) const {
        const fftwf_complex& value = Out.get()[bin];
        const double re = value[0], im = value[1];
        return (re * re + im * im) / (Scale * Scale);
    }
};

SpectrumRow::SpectrumRow(double sampleRate, std::size_t bins, double highHz)
    : Self(std::make_unique<Impl>(sampleRate, bins, highHz)) {}

SpectrumRow::~SpectrumRow() = default;

void SpectrumRow::Push(std::span<const float> samples) {
    std::vector<float>& recent = Self->Recent;
    const auto n = static_cast<std::size_t>(Self->N);
    if (samples.size() >= n) {
        // A block of N samples or more replaces all that was held, and only its tail counts.
        recent.assign(samples.end() - static_cast<std::ptrdiff_t>(n), samples.end());
        return;
    }
    recent.insert(recent.end(), samples.begin(), samples.end());
    if (recent.size() > n)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(n));
}

std::vector<float> SpectrumRow::Row() {
    Impl& s = *Self;
    const auto n = static_cast<std::size_t>(s.N);
    // Push keeps Recent at N samples or fewer, so this subtraction cannot wrap below zero.
    const std::size_t offset = n - s.Recent.size(); // silence before the first samples
    for (std::size_t i = 0; i < n; ++i)
        s.In.get()[i] = i < offset ? 0.0f : s.Recent[i - offset] * s.Window[i];
    fftwf_execute(s.Plan.get());
    const double binHz = s.Rate / s.N;
    std::vector<float> row(s.Bins);
    for (std::size_t k = 0; k < s.Bins; ++k) {
        // The strongest FFT bin within the row's bin, so that a narrow tone keeps its height.
        const double from = s.High * static_cast<double>(k) / static_cast<double>(s.Bins);
        const double to = s.High * static_cast<double>(k + 1) / static_cast<double>(s.Bins);
        // Rounding both edges up and taking one off the upper shares the FFT bins out without
        // overlap. At 8000 Hz and 1024 points they are 7.8125 Hz wide, against 11.71875 Hz for the
        // default row: row bin 0 takes FFT bins 0 and 1, row bin 1 takes 2, row bin 2 takes 3 and
        // 4.
        const int first = std::clamp(static_cast<int>(std::ceil(from / binHz)), 0, s.N / 2);
        // The lower limit of `first` leaves one FFT bin to read when the row's bins are the
        // narrower ones and no FFT bin falls inside.
        const int last = std::clamp(static_cast<int>(std::ceil(to / binHz)) - 1, first, s.N / 2);
        double power = 0.0;
        for (int j = first; j <= last; ++j)
            power = std::max(power, s.Power(j));
        row[k] = static_cast<float>(Decibels(power));
    }
    return row;
}

double SpectrumRow::HighHz() const {
    return Self->High;
}

StatusEmitter::StatusEmitter(const std::string& socketPath, double sampleRate, Clock clock)
    : Server(socketPath), Now(std::move(clock)), Spectrum(sampleRate) {
    // The handler holds `this`, so the emitter must stay at its address as long as the server can
    // call it.
    Server.OnReceive([this](std::uint64_t client, std::string_view bytes) { Receive(client, bytes); });
}

void StatusEmitter::Take(std::span<const float> block) {
    for (const float sample : block) {
        // A NaN or an infinity counts as a clipped full-scale sample; a NaN would otherwise slip
        // through both comparisons unnoticed.
        const float magnitude = std::isfinite(sample) ? std::abs(sample) : 1.0f;
        Peak = std::max(Peak, magnitude);
        Clipped += magnitude >= ClipLevel ? 1 : 0;
    }
    Spectrum.Push(block);
}

bool StatusEmitter::Due() const {
    return Now() - LastSent >= LineInterval;
}

void StatusEmitter::Send(DecoderStatus status) {
    LastSent = Now();
    Server.Service(0);
    // The peak is squared because Decibels takes a power: a peak of 0.5 gives 0.25, about -6 dB.
    status.LevelDbfs = Decibels(static_cast<double>(Peak) * static_cast<double>(Peak));
    status.Clipped = Clipped;
    // Reset before the client check, so that a line covers just the audio since the previous Send
    // even if nobody was connected then.
    Peak = 0.0f;
    Clipped = 0;
    if (Server.ClientCount() == 0)
        return; // nobody watches: the spectrum is not worth its FFT
    status.SpectrumHighHz = Spectrum.HighHz();
    status.SpectrumDb = Spectrum.Row();
    Server.Send(StatusLine(status));
}

std::vector<DecoderRequest> StatusEmitter::TakeRequests() {
    Server.Service(0);
    // The exchange leaves the list empty, so a request is handed out once.
    return std::exchange(Requests, {});
}

std::uint64_t StatusEmitter::Dropped() const {
    std::uint64_t oversized = OversizedOfGone;
    for (const auto& [client, lines] : Clients)
        oversized += lines.Oversized();
    return Invalid + oversized;
}

void StatusEmitter::Receive(std::uint64_t client, std::string_view bytes) {
    // Empty bytes mean that the client is gone. Its count of oversized lines is saved before its
    // splitter is erased, or the total in Dropped would fall.
    if (bytes.empty()) {
        if (const auto gone = Clients.find(client); gone != Clients.end()) {
            OversizedOfGone += gone->second.Oversized();
            Clients.erase(gone);
        }
        return;
    }
    // The first bytes from a client create its splitter here. A piece may complete no line, one or
    // several; an unfinished one waits in the splitter for the next call.
    for (const std::string& line : Clients[client].Add(bytes)) {
        if (auto request = ParseRequestLine(line))
            Requests.push_back(std::move(*request));
        else
            ++Invalid;
    }
}
