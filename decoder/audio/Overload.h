// A receiver turned up too far: a gain ahead of a sound card that clips at full scale, an AGC or
// limiter that holds the envelope near full scale (lifting the noise between elements to the keyed
// tone's level), or a hard limiter that leaves only the sign. Applied to audio already made.
// Units: samples at full scale 1.0, in and out.
#pragma once

#include <optional>
#include <span>

struct OverloadOptions {
    std::optional<double> ClipGainDb; // this much gain, then hard clipping at full scale
    bool Limit = false;               // a fast-attack, slow-release gain towards full scale
    bool HardLimit = false;           // every sample at full scale, with its sign
    bool Any() const { return ClipGainDb || Limit || HardLimit; }
};

class Overload {
public:
    Overload(const OverloadOptions& options, double sampleRate);

    // Overdrives the next samples in place; the limiter's gain carries over from call to call.
    void Apply(std::span<float> audio);

private:
    float Limited(float sample);

    OverloadOptions Options;
    double ClipGain;
    double Attack;  // the envelope's share of a louder sample taken per sample
    double Release; // the envelope's decay per sample
    double Envelope = 0.0;
};
