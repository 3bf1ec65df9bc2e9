// The audio simulation.
#include "decoder/audio/AudioSimulation.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Renders a simulated sonde's Morse into a mono 16-bit WAV file, and describes the chosen
// conditions as text for a report. One buffer carries each transmission through the whole chain:
// it is keyed as a tone, mixed with interference, overloaded, silenced in the dropouts, written
// out and then emptied. The tone's running time feeds back into the loop, telling the simulator
// how long the sonde has been on and how much of the next transmission still fits.
struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The part of the transmission whose keying ends within the seconds left.
std::string FittingPart(const KeyedTone& tone, const std::string& transmission, double secondsLeft) {
    // Tries ever longer prefixes, so the cut falls between characters, never inside one.
    std::size_t fits = 0;
    while (fits < transmission.size() && tone.SecondsOf(transmission.substr(0, fits + 1)) <= secondsLeft)
        ++fits;
    return transmission.substr(0, fits);
}

// Silences the dropouts in audio whose first sample is the given one.
void Drop(const AudioSimulationOptions& options, double rate, std::int64_t first, std::vector<float>& audio) {
    if (options.DropoutEverySeconds <= 0.0 || options.DropoutSeconds <= 0.0)
        return;
    const double every = options.DropoutEverySeconds * rate;
    const double length = options.DropoutSeconds * rate;
    // With 5 s dropouts every 60 s at 8000 samples per second, a cycle is 480000 samples and those
    // from 440000 on are silenced, that is 55 s to 60 s. Counting from the recording's start keeps
    // the cycle running across blocks.
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double inCycle = std::fmod(static_cast<double>(first) + static_cast<double>(i), every);
        // The first dropout comes one period in, after the broadcasts have begun.
        if (inCycle >= every - length)
            audio[i] = 0.0f;
    }
}

} // namespace

std::size_t WriteSimulatedAudio(const AudioSimulationOptions& options, const SimulatorOptions& sondeOptions) {
    SondeSimulator sonde(sondeOptions);
    SF_INFO info{};
    info.samplerate = options.Tone.SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::unique_ptr<SNDFILE, CloseFile> file(sf_open(options.WavPath.c_str(), SFM_WRITE, &info));
    if (!file)
        throw std::runtime_error("cannot write the audio file " + options.WavPath + ": " +
                                 sf_strerror(nullptr));
    // Float samples beyond full scale would otherwise wrap around when converted to 16 bits.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::ofstream sent;
    if (!options.SentPath.empty()) {
        sent.open(options.SentPath, std::ios::binary);
        if (!sent)
            throw std::runtime_error("cannot write " + options.SentPath);
    }

    // A copy, completed before the tone is built from it: the caller's options stay as they were.
    KeyedToneOptions toneOptions = options.Tone;
    toneOptions.OtherSignalsGain = options.Others.Gain();
    if (toneOptions.ToneStepSeconds <= 0.0)
        toneOptions.ToneStepSeconds = options.Minutes * 30.0; // halfway
    std::int64_t written = 0;
    KeyedTone tone(toneOptions);
    Interference others(options.Others, tone, toneOptions);
    Overload overdrive(options.Overdrive, toneOptions.SampleRate);
    std::vector<float> audio;
    const double end = options.Minutes * 60.0;
    std::size_t keyed = 0;
    // The lead stays in the buffer and is written together with the first transmission.
    tone.Pause(options.LeadSeconds, audio);
    for (;;) {
        // The lead is taken off because the sonde's clock starts at its first transmission.
        const double switchedOn = tone.Seconds() - options.LeadSeconds;
        // A blank after every transmission, as a decoder prints the gap between them.
        const std::string transmission = sonde.NextTransmission(switchedOn) + " ";
        const std::string part = FittingPart(tone, transmission, end - tone.Seconds());
        tone.Key(part, audio);
        keyed += part.size();
        if (sent)
            sent << part;
        // The order matters: the overload acts on signal and interference together, and a dropout
        // silences both.
        others.Add(audio);
        if (options.Overdrive.Any())
            overdrive.Apply(audio);
        Drop(options, toneOptions.SampleRate, written, audio);
        // Advanced only after the dropouts, which need the position of this block's first sample.
        written += static_cast<std::int64_t>(audio.size());
        if (sf_writef_float(file.get(), audio.data(), static_cast<sf_count_t>(audio.size())) !=
            static_cast<sf_count_t>(audio.size()))
            throw std::runtime_error("cannot write the audio file " + options.WavPath + ": " +
                                     sf_strerror(file.get()));
        audio.clear();
        // A shortened part means the time is used up; a landed sonde ends the recording early.
        if (part.size() < transmission.size() || sonde.Landed())
            break;
    }
    if (sent && !sent.flush())
        throw std::runtime_error("cannot write " + options.SentPath);
    return keyed;
}

std::string ConditionsText(const AudioSimulationOptions& options) {
    const KeyedToneOptions& tone = options.Tone;
    const InterferenceOptions& others = options.Others;
    std::string text;
    char part[96];
    // The values go through C varargs, so each must be a double to match %g. Text beyond 95
    // characters is cut off.
    auto add = [&](const char* format, auto... values) {
        std::snprintf(part, sizeof(part), format, values...);
        text += part;
    };
    if (tone.Fading.Scattered)
        text += ", fading";
    if (tone.Fading.RayleighDopplerHz > 0.0)
        add(", Rayleigh fading (%g Hz Doppler)", tone.Fading.RayleighDopplerHz);
    if (tone.Fading.SineDepthDb > 0.0)
        add(", fades %g dB deep at %g Hz", tone.Fading.SineDepthDb, tone.Fading.SineRateHz);
    if (tone.Jitter > 0.0)
        add(", timing +-%g%%", 100.0 * tone.Jitter);
    // Ratios of 2.8 and 3.4 give "dashes 2.8 to 3.4 dots"; 3.5 for both gives "dashes 3.5 dots",
    // the unused second value being ignored.
    if (tone.DashRatioLow != 3.0 || tone.DashRatioHigh != 3.0)
        add(tone.DashRatioHigh > tone.DashRatioLow ? ", dashes %g to %g dots" : ", dashes %g dots",
            tone.DashRatioLow, tone.DashRatioHigh);
    // Tests whether an offset was set, not its value, so a carrier at 0 Hz is reported too.
    if (others.CarrierOffsetHz)
        add(", a carrier %+g Hz away at %+g dB", *others.CarrierOffsetHz, others.CarrierLevelDb);
    if (others.SecondOffsetHz)
        add(", Morse %+g Hz away at %g WPM, %+g dB", *others.SecondOffsetHz, others.SecondWpm,
            others.SecondLevelDb);
    if (tone.ToneStepHz != 0.0)
        add(", the tone stepping by %+g Hz halfway", tone.ToneStepHz);
    // The same condition as in Drop, so dropouts are named only when they are applied.
    if (options.DropoutEverySeconds > 0.0 && options.DropoutSeconds > 0.0)
        add(", %g s dropouts every %g s", options.DropoutSeconds, options.DropoutEverySeconds);
    if (others.ClicksPerSecond > 0.0)
        add(", %g clicks a second", others.ClicksPerSecond);
    const OverloadOptions& overdrive = options.Overdrive;
    if (overdrive.ClipGainDb)
        add(", clipped %g dB over full scale", *overdrive.ClipGainDb);
    if (overdrive.Limit)
        text += ", limited";
    if (overdrive.HardLimit)
        text += ", hard-limited";
    return text;
}
