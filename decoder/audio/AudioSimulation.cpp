// The audio simulation.
#include "decoder/audio/AudioSimulation.h"

#include <sndfile.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The part of the transmission whose keying ends within the seconds left.
std::string FittingPart(const KeyedTone& tone, const std::string& transmission, double secondsLeft) {
    std::size_t fits = 0;
    while (fits < transmission.size() && tone.SecondsOf(transmission.substr(0, fits + 1)) <= secondsLeft)
        ++fits;
    return transmission.substr(0, fits);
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
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::ofstream sent;
    if (!options.SentPath.empty()) {
        sent.open(options.SentPath, std::ios::binary);
        if (!sent)
            throw std::runtime_error("cannot write " + options.SentPath);
    }

    KeyedTone tone(options.Tone);
    std::vector<float> audio;
    const double end = options.Minutes * 60.0;
    std::size_t keyed = 0;
    tone.Pause(options.LeadSeconds, audio);
    for (;;) {
        const double switchedOn = tone.Seconds() - options.LeadSeconds;
        // A blank after every transmission, as a decoder prints the gap between them.
        const std::string transmission = sonde.NextTransmission(switchedOn) + " ";
        const std::string part = FittingPart(tone, transmission, end - tone.Seconds());
        tone.Key(part, audio);
        keyed += part.size();
        if (sent)
            sent << part;
        if (sf_writef_float(file.get(), audio.data(), static_cast<sf_count_t>(audio.size())) !=
            static_cast<sf_count_t>(audio.size()))
            throw std::runtime_error("cannot write the audio file " + options.WavPath + ": " +
                                     sf_strerror(file.get()));
        audio.clear();
        if (part.size() < transmission.size() || sonde.Landed())
            break;
    }
    if (sent && !sent.flush())
        throw std::runtime_error("cannot write " + options.SentPath);
    return keyed;
}
