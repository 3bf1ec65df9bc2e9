// A radio's IQ as a receiver's audio for the Morse chain: the span around the tuning is cut out, searched
// for the sonde's keyed carrier, and the carrier's channel is followed as it drifts and given out as a
// steady tone. The audio runs a search window behind the radio, and while the carrier is searched for, some
// seconds more, so that the Morse sent while a weak carrier was being found is decoded too.
#pragma once

#include "decoder/audio/SampleSource.h"
#include "decoder/sdr/CarrierDrift.h"
#include "decoder/sdr/CarrierTracker.h"
#include "decoder/sdr/IqSource.h"
#include "decoder/sdr/NarrowChannel.h"
#include "decoder/sdr/SpanDecimator.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SdrReceiverOptions {
    double SpanHz = 50000.0; // searched each side of the tuning
    double RadioHz = 0.0;    // the tuning, for the reports; 0: the source's own, if it knows it
    double Ppm = 0.0;        // the radio's frequency error: the span is centred where the tuning really is
    double ToneHz = 1500.0;  // of the audio
    // Told when the carrier is found or lost: a line such as "carrier found at 403.0201 MHz".
    std::function<void(const std::string&)> Report;
};

struct SdrStatus {
    bool Locked = false;
    double CarrierHz = 0.0;          // from the tuning (corrected for ppm)
    double RadioCarrierHz = 0.0;     // the carrier's radio frequency, 0 when the tuning is unknown
    double FirstFoundSeconds = -1.0; // when the carrier was first found, in the radio's time
    unsigned Acquisitions = 0;
};

// The span's spectrum for people: bins splitting LowHz to HighHz from the tuning evenly, in dB of full scale.
struct SpanSpectrum {
    double LowHz = 0.0, HighHz = 0.0;
    std::vector<float> Db;
    double NoiseFloorDb = -120.0;
};

// Powers (relative to `fullScale`) thinned to at most `bins` in dB, each the strongest of those it covers,
// so that a narrow carrier keeps its height.
std::vector<float> ThinnedDb(std::span<const float> power, std::size_t bins, double fullScale);

class SdrReceiver : public SampleSource {
public:
    SdrReceiver(IqSource& source, const SdrReceiverOptions& options);

    double SampleRate() const override { return Channel.OutputRate(); }
    std::size_t Read(std::span<float> out) override;
    double Progress() const override { return Source.Progress(); }
    SdrStatus Status() const;
    // The span's newest spectrum in at most `bins` bins.
    SpanSpectrum Spectrum(std::size_t bins) const;
    // The source has ended (a live one too: its server closed, its device stopped) and all was given out.
    bool Ended() const { return Ended_ && AudioUsed == Audio.size(); }
    const CarrierTracker& Tracker() const { return Search; }

private:
    bool Fill();
    void Found();
    void ReadCarrier();
    void ReplayHistory();
    void Channelise(std::size_t count);
    double ToRadio(double hz) const;

    IqSource& Source;
    SdrReceiverOptions Options;
    double RadioHz;
    SpanDecimator Span;
    CarrierTracker Search;
    NarrowChannel Channel;
    NarrowChannel Probe; // the carrier's channel at the search's time, for its readings
    std::vector<float> ProbeAudio;
    std::vector<IqSample> Raw;
    std::vector<IqSample> Wide;
    std::deque<IqSample> Delayed; // the span's samples not yet through the channel
    std::uint64_t Channelled = 0; // span samples through the channel
    bool EverLocked = false;
    double Owed = 0.0; // fraction of an audio sample of silence
    double CarrierAt(std::uint64_t at);
    CarrierDrift Drift;        // from the probe's readings
    std::uint64_t FoundAt = 0; // the span sample when the carrier was found
    bool Replayed = false;     // since then, the samples held read again by a probe tuned by the line
    double Tuned = 0.0;
    bool WasLocked = false;
    SdrStatus Current;
    std::vector<float> Audio;
    std::size_t AudioUsed = 0;
    bool Ended_ = false;
};
