// The channel. Two stages: a short filter down to about 16 kHz, where the sharp channel filter is cheap.
#include "decoder/sdr/NarrowChannel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double MiddleRate = 16000.0;
constexpr unsigned SecondFactor = 2;
constexpr double ChannelHz = 1400.0;  // each side of the carrier
constexpr unsigned ChannelTaps = 161; // at the middle rate: about 350 Hz from pass to stop
constexpr float StopbandDb = 60.0f;
constexpr unsigned WideSymbols = 4;
constexpr std::size_t LoopBlock = 40; // samples averaged: 5 ms
// Turns over two blocks still see 50 Hz of error; over eight they are four times finer, but repeat every
// 25 Hz: the short turn tells which of those steps the long one is at.
constexpr std::size_t ShortLag = 2;
constexpr std::size_t ReadingBlocks = 50; // turns summed for one reading: 0.25 s
constexpr float Coherence = 0.3f;         // summed turns this aligned come from the carrier, not noise

float RadiansPerSample(double hz, double rate) {
    return static_cast<float>(2.0 * std::numbers::pi * hz / rate);
}

// Runs a decimator over the whole multiples of its factor in `in` from `used` on; returns the new `used`.
std::size_t Decimate(firdecim_crcf filter, unsigned factor, std::vector<IqSample>& in, std::size_t used,
                     std::vector<IqSample>& out) {
    const std::size_t outputs = (in.size() - used) / factor;
    if (outputs == 0)
        return used;
    const std::size_t start = out.size();
    out.resize(start + outputs);
    firdecim_crcf_execute_block(filter, in.data() + used, static_cast<unsigned>(outputs), out.data() + start);
    return used + outputs * factor;
}

// Drops what has been used, keeping the rest for the next call.
void Compact(std::vector<IqSample>& buffer, std::size_t& used) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
    used = 0;
}

} // namespace

NarrowChannel::NarrowChannel(double inputRate, double toneHz)
    : InputRate(inputRate), First(static_cast<unsigned>(std::max(1.0, std::floor(inputRate / MiddleRate)))),
      Second(SecondFactor) {
    if (!(inputRate >= MiddleRate))
        throw std::invalid_argument("the channel needs at least 16000 samples a second");
    Down = nco_crcf_create(LIQUID_NCO); // the table oscillator: fast enough for the span's rate
    Up = nco_crcf_create(LIQUID_VCO);

    if (First > 1)
        Wide = firdecim_crcf_create_kaiser(First, WideSymbols, StopbandDb);
    const double middleRate = inputRate / First;
    std::vector<float> taps(ChannelTaps);
    liquid_firdes_kaiser(ChannelTaps, static_cast<float>(ChannelHz / middleRate), StopbandDb, 0.0f,
                         taps.data());
    float sum = 0.0f;
    for (const float tap : taps)
        sum += tap;
    for (float& tap : taps)
        tap /= sum;
    Narrow = firdecim_crcf_create(Second, taps.data(), ChannelTaps);
    nco_crcf_set_frequency(Up, RadiansPerSample(toneHz, OutputRate()));
}

NarrowChannel::~NarrowChannel() {
    nco_crcf_destroy(Down);
    nco_crcf_destroy(Up);

    if (Wide != nullptr)
        firdecim_crcf_destroy(Wide);
    firdecim_crcf_destroy(Narrow);
}

double NarrowChannel::OutputRate() const {
    return InputRate / (First * Second);
}

void NarrowChannel::SetCarrier(double hz) {
    Carrier = hz;
    nco_crcf_set_frequency(Down, RadiansPerSample(hz, InputRate));
}

void NarrowChannel::Push(std::span<const IqSample> in, std::vector<float>& audio) {
    const std::size_t start = Mixed.size();
    Mixed.resize(start + in.size());
    nco_crcf_mix_block_down(Down, const_cast<IqSample*>(in.data()), Mixed.data() + start,
                            static_cast<unsigned>(in.size()));
    if (Wide != nullptr) {
        MixedUsed = Decimate(Wide, First, Mixed, MixedUsed, Middle);
        Compact(Mixed, MixedUsed);
    } else {
        Middle.insert(Middle.end(), Mixed.begin(), Mixed.end());
        Mixed.clear();
    }
    Out.clear();
    MiddleUsed = Decimate(Narrow, Second, Middle, MiddleUsed, Out);
    Compact(Middle, MiddleUsed);
    Measure(Out);
    for (IqSample& sample : Out) {
        nco_crcf_mix_up(Up, sample, &sample);
        nco_crcf_step(Up);
        audio.push_back(sample.real());
    }
}

void NarrowChannel::TurnSum::Add(IqSample turn) {
    Sum += turn;
    Weight += std::abs(turn);
}

void NarrowChannel::Measure(std::span<const IqSample> samples) {
    for (const IqSample& sample : samples) {
        BlockSum += sample;
        if (++BlockFill < LoopBlock)
            continue;
        const auto before = [&](std::size_t lag) {
            return Blocks[(BlockIndex + Blocks.size() - lag) % Blocks.size()];
        };
        Short.Add(BlockSum * std::conj(before(ShortLag)));
        Long.Add(BlockSum * std::conj(before(LongLagBlocks)));
        Blocks[BlockIndex] = BlockSum;
        BlockIndex = (BlockIndex + 1) % Blocks.size();
        TunedSum += Carrier;
        BlockSum = {};
        BlockFill = 0;
        if (++BlockCount < ReadingBlocks)
            continue;
        TakeReading();
        Short = {};
        Long = {};
        TunedSum = 0.0;
        BlockCount = 0;
    }
}

// Only turns that agree come from the keyed carrier; key-up noise turns every way. The agreeing part's
// share of all that was summed tells how much of the reading is key-down.
void NarrowChannel::TakeReading() {
    const double agreeing = std::abs(Long.Sum);
    if (!(Short.Weight > 0.0f) || std::abs(Short.Sum) <= Coherence * Short.Weight || !(agreeing > 0.0))
        return;
    const double rate = OutputRate();
    const double coarse = std::arg(Short.Sum) * rate / (2.0 * std::numbers::pi * ShortLag * LoopBlock);
    const double step = rate / static_cast<double>(LongLagBlocks * LoopBlock);
    double fine = std::arg(Long.Sum) * step / (2.0 * std::numbers::pi);
    fine += step * std::round((coarse - fine) / step);
    Turns.push_back(
        {TunedSum / static_cast<double>(ReadingBlocks) + fine, agreeing * agreeing / Long.Weight});
}

std::vector<NarrowChannel::Reading> NarrowChannel::TakeReadings() {
    std::vector<Reading> taken;
    taken.swap(Turns);
    return taken;
}
