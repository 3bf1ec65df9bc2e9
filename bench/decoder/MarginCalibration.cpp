// How far the frame reader's margins can be trusted: simulated flights (fields drifting from the launch)
// under fading, dropouts, a tone step, uneven keying and plain noise, each frame read whole compared with
// the frame sent. Prints the share of wrong digits in each margin bin, and for each doubt threshold the
// frames that would be shown (every margin at or above it) and how many of them would be wrong.
//
// usage: bench_cw_margins [MINUTES [SEEDS]]
#include "decoder/SondeSimulator.h"
#include "decoder/audio/AudioSimulation.h"
#include "decoder/audio/MorseDecoder.h"
#include "decoder/audio/WavSource.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* Configuration = "4BR:TPUVNNNF";
// Digits in a frame. Distance and Add index this many characters of both texts, so neither may be
// shorter.
constexpr std::size_t Width = 16;
// A reading further than this many digits from every nearby sent frame belongs to none of them.
constexpr std::size_t MaxDistance = 6;
constexpr std::size_t Lookahead = 4; // sent frames searched past the last one matched

// One row of the test plan. main sets the noise level from SnrDb and then calls Set, which changes
// only what the condition needs.
struct Condition {
    const char* Name;
    double SnrDb;
    std::function<void(AudioSimulationOptions&)> Set;
};

// Some names occur twice with different noise levels, so a name alone doesn't identify a
// condition; main adds the level to the title.
const std::vector<Condition>& Conditions() {
    static const std::vector<Condition> conditions{
        {"Rayleigh 0.2 Hz", 10.0, [](AudioSimulationOptions& o) { o.Tone.Fading.RayleighDopplerHz = 0.2; }},
        {"Rayleigh 0.2 Hz", 4.0, [](AudioSimulationOptions& o) { o.Tone.Fading.RayleighDopplerHz = 0.2; }},
        {"plain noise", -4.0, [](AudioSimulationOptions&) {}},
        {"plain noise", -6.0, [](AudioSimulationOptions&) {}},
        {"dropouts 0.5 s / 20 s", 6.0,
         [](AudioSimulationOptions& o) {
             o.DropoutSeconds = 0.5;
             o.DropoutEverySeconds = 20.0;
         }},
        {"tone step 50 Hz", 6.0, [](AudioSimulationOptions& o) { o.Tone.ToneStepHz = 50.0; }},
        {"jitter 20%, dash 2.5-3.5", 10.0,
         [](AudioSimulationOptions& o) {
             o.Tone.Jitter = 0.2;
             o.Tone.DashRatioLow = 2.5;
             o.Tone.DashRatioHigh = 3.5;
         }},
    };
    return conditions;
}

// Margins[i] belongs to the character Text[i]; Tally::Add walks both with one index.
struct Reading {
    std::string Text;
    std::vector<double> Margins;
};

// Cuts the sent text at its slashes and keeps the pieces that are frames. From "/4BR:TPUVNNNF/
// /0A1B2C3D4E5F6071/" come empty pieces, the 12-character configuration and one 16-digit frame;
// only the last is kept. Text after the final slash is dropped, as no slash closes it.
std::vector<std::string> SentFrames(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> frames;
    std::string current;
    for (const char c : text.str()) {
        if (c == ' ')
            continue;
        if (c != '/') {
            current += c;
            continue;
        }
        if (current.size() == Width && current.find(':') == std::string::npos)
            frames.push_back(current);
        current.clear();
    }
    return frames;
}

// Counts differing positions, from 0 to 16, without trying to align the texts: a single lost digit
// shifts all that follow and can make most of them count as wrong.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::size_t d = 0;
    for (std::size_t i = 0; i < Width; ++i)
        d += a[i] != b[i] ? 1 : 0;
    return d;
}

// Collects readings through a callback that the decoder calls while it is fed. The vector is
// declared before the decoder, so the captured reference outlives it.
std::vector<Reading> Decode(const std::string& wavPath) {
    std::vector<Reading> readings;
    MorseDecoderOptions options;
    options.Configuration = Configuration;
    options.FrameReadings = [&](std::string_view text, const std::vector<double>& margins) {
        readings.push_back({std::string(text), margins});
    };
    WavSource wav(wavPath);
    MorseDecoder decoder(wav.SampleRate(), options);
    std::vector<float> block(4096);
    // A read of zero samples ends the loop. The last block may be short, so only the samples just
    // read are passed on, not leftovers from the block before.
    while (const std::size_t got = wav.Read(block))
        decoder.Process(std::span<const float>(block.data(), got));
    decoder.Finish();
    return readings;
}

// Margin bins: upper edges, the last open.
constexpr std::array<double, 11> BinEdges{
    1.0, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 8.0, 12.0, std::numeric_limits<double>::infinity()};
// Unlike the bins these overlap: a frame counts at every threshold that its weakest digit reaches.
constexpr std::array<double, 8> Thresholds{2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 6.0};

// Counts for one condition, or for all of them. Add fills the arrays, while main counts Frames and
// Matched. Each matched frame adds 16 to Digits in total.
struct Tally {
    std::array<long, BinEdges.size()> Digits{}, Wrong{};
    std::array<long, Thresholds.size()> Shown{}, WrongShown{};
    long Frames = 0, Matched = 0;

    // Digits are judged one by one for the bins, but the frame as a whole for the thresholds: its
    // smallest margin decides whether it would be shown, and one wrong digit makes it wrong.
    void Add(const Reading& reading, const std::string& sent) {
        double least = std::numeric_limits<double>::infinity();
        bool wrong = false;
        for (std::size_t i = 0; i < Width; ++i) {
            const double margin = reading.Margins[i];
            least = std::min(least, margin);
            const bool bad = reading.Text[i] != sent[i];
            wrong = wrong || bad;
            // Finds the first edge above the margin, so a margin equal to an edge falls in the bin
            // that starts there: 2.0 goes to 2.0 .. 2.5. An infinite margin has no edge above it,
            // and the min below puts it in the last bin.
            const auto bin = static_cast<std::size_t>(
                std::upper_bound(BinEdges.begin(), BinEdges.end(), margin) - BinEdges.begin());
            ++Digits[std::min(bin, BinEdges.size() - 1)];
            Wrong[std::min(bin, BinEdges.size() - 1)] += bad ? 1 : 0;
        }
        // A smallest margin of 3.2 counts at 2.0, 2.5 and 3.0, but not at 3.5.
        for (std::size_t t = 0; t < Thresholds.size(); ++t)
            if (least >= Thresholds[t]) {
                ++Shown[t];
                WrongShown[t] += wrong ? 1 : 0;
            }
    }
};

// Readings that matched no sent frame appear only in the gap between the first two numbers, not in
// the tables. Empty bins and thresholds print 0 instead of dividing by zero.
void Print(const char* title, const Tally& tally) {
    std::printf("\n%s: %ld frames read whole, %ld matched to a sent frame\n", title, tally.Frames,
                tally.Matched);
    std::printf("  margin bin (nats)   digits   wrong   share wrong\n");
    double low = 0.0;
    for (std::size_t b = 0; b < BinEdges.size(); ++b) {
        std::printf("  %5.1f .. %-6.1f  %8ld %7ld   %8.2f%%\n", low, BinEdges[b], tally.Digits[b],
                    tally.Wrong[b],
                    tally.Digits[b] > 0
                        ? 100.0 * static_cast<double>(tally.Wrong[b]) / static_cast<double>(tally.Digits[b])
                        : 0.0);
        low = BinEdges[b];
    }
    std::printf("  threshold   frames shown   wrong   wrong per 100 shown\n");
    for (std::size_t t = 0; t < Thresholds.size(); ++t)
        std::printf("  %9.1f %14ld %7ld %12.2f\n", Thresholds[t], tally.Shown[t], tally.WrongShown[t],
                    tally.Shown[t] > 0 ? 100.0 * static_cast<double>(tally.WrongShown[t]) /
                                             static_cast<double>(tally.Shown[t])
                                       : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    // The defaults give 7 conditions x 4 seeds x 5 minutes, or 140 minutes of simulated audio.
    const double minutes = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 4;
    // The process id keeps runs at the same time from sharing files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cw-margins-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Tally all;
    for (const Condition& condition : Conditions()) {
        Tally tally;
        for (int seed = 0; seed < seeds; ++seed) {
            AudioSimulationOptions audio;
            // Every flight uses the same two paths, so each must be decoded and compared before
            // the next is written.
            audio.WavPath = (folder / "flight.wav").string();
            audio.SentPath = (folder / "sent.txt").string();
            audio.Minutes = minutes;
            audio.Tone.SnrDb = condition.SnrDb;
            // Each condition runs on the same seeds, 101 upwards, so that their results differ by
            // the condition and not by the draw.
            audio.Tone.Seed = 101 + static_cast<std::uint64_t>(seed);
            condition.Set(audio);
            SimulatorOptions sonde;
            sonde.Seed = audio.Tone.Seed;
            sonde.GroundSeconds = 0.0;
            WriteSimulatedAudio(audio, sonde);
            const std::vector<std::string> sent = SentFrames(audio.SentPath);
            // First sent frame still open for matching. It only moves forward, so no sent frame is
            // matched twice.
            std::size_t next = 0;
            for (const Reading& reading : Decode(audio.WavPath)) {
                ++tally.Frames;
                std::size_t best = sent.size(), bestDistance = Width + 1;
                // With next at 10, frames 10 to 13 are tried; a match at 12 moves next to 13 and
                // passes over 10 and 11 as not read. On equal distances the earliest wins. Once
                // the sent frames run out, the distance stays at 17 and the reading is left
                // unmatched.
                for (std::size_t k = next; k < std::min(sent.size(), next + Lookahead); ++k)
                    if (const std::size_t d = Distance(reading.Text, sent[k]); d < bestDistance) {
                        best = k;
                        bestDistance = d;
                    }
                // A rejected reading leaves next alone, so it uses up no sent frame.
                if (bestDistance > MaxDistance)
                    continue;
                ++tally.Matched;
                tally.Add(reading, sent[best]);
                next = best + 1;
            }
        }
        char title[96];
        std::snprintf(title, sizeof(title), "%s, %+g dB", condition.Name, condition.SnrDb);
        Print(title, tally);
        // Adds counts, not shares, so a condition with more matched frames weighs more in the
        // final table.
        for (std::size_t b = 0; b < BinEdges.size(); ++b) {
            all.Digits[b] += tally.Digits[b];
            all.Wrong[b] += tally.Wrong[b];
        }
        for (std::size_t t = 0; t < Thresholds.size(); ++t) {
            all.Shown[t] += tally.Shown[t];
            all.WrongShown[t] += tally.WrongShown[t];
        }
        all.Frames += tally.Frames;
        all.Matched += tally.Matched;
        // Shows each condition's table as soon as it is done, even when the output goes to a file
        // or pipe.
        std::fflush(stdout);
    }
    Print("All conditions together", all);
    std::filesystem::remove_all(folder);
    return 0;
}
