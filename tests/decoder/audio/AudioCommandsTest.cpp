// The audio commands: their command line, and the simulated sonde's audio written and decoded again by
// the program itself.
#include "decoder/audio/AudioCommands.h"
#include "AudioTestSupport.h"
#include "decoder/CwCommandLine.h"
#include "decoder/audio/WavSource.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so callers must check for content themselves.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments start with the command itself, without a program name. One AudioOptions serves all
// four commands; what simulate needs sits in its nested Simulation and Sonde parts.
TEST(AudioCommandsTest, ReadsEachCommandsOptions) {
    AudioOptions wav = ParseAudioOptions({"wav", "in.wav", "--realtime", "--echo", "--tone", "812.5"});
    EXPECT_EQ(wav.Input, "in.wav");
    EXPECT_TRUE(wav.Realtime);
    EXPECT_TRUE(wav.Echo);
    EXPECT_EQ(wav.ToneHz, 812.5);
    // Not given on this command line: the configuration stays empty and whole-frame reading is on
    // until --no-frames turns it off.
    EXPECT_TRUE(wav.Configuration.empty());
    EXPECT_TRUE(wav.Frames);
    const AudioOptions given = ParseAudioOptions({"wav", "in.wav", "--config", "4AR:TNN", "--no-frames"});
    EXPECT_EQ(given.Configuration, "4AR:TNN");
    EXPECT_FALSE(given.Frames);
    AudioOptions fldigi = ParseAudioOptions({"fldigi", "--host", "radio.local", "--port", "7400"});
    EXPECT_EQ(fldigi.Host, "radio.local");
    EXPECT_EQ(fldigi.Port, 7400);
    EXPECT_EQ(ParseAudioOptions({"audio"}).Device, "default");
    AudioOptions simulate =
        ParseAudioOptions({"simulate", "--wav", "out.wav", "--snr", "-3", "--fading", "--drift", "12",
                           "--config", "6BP:TPUVNNNF", "--seed", "5", "--minutes", "2"});
    EXPECT_EQ(simulate.Simulation.WavPath, "out.wav");
    // A value may begin with a dash: "-3" right after --snr is its number and not another option.
    EXPECT_EQ(simulate.Simulation.Tone.SnrDb, -3.0);
    EXPECT_TRUE(simulate.Simulation.Tone.Fading.Scattered);
    EXPECT_EQ(simulate.Simulation.Tone.DriftHzPerMinute, 12.0);
    // The tone, sample rate and speed were not given, so these three lines pin the defaults. The
    // cut recording test below counts on the 8000.
    EXPECT_EQ(simulate.Simulation.Tone.ToneHz, 700.0);
    EXPECT_EQ(simulate.Simulation.Tone.SampleRate, 8000);
    EXPECT_EQ(simulate.Simulation.Tone.Wpm, 20.0);
    EXPECT_EQ(simulate.Simulation.Minutes, 2.0);
    EXPECT_EQ(simulate.Sonde.Config, "6BP:TPUVNNNF");
    EXPECT_EQ(simulate.Sonde.Seed, 5u);

    AudioOptions reception =
        ParseAudioOptions({"simulate", "--wav",       "out.wav", "--rayleigh",   "0.2",     "--fade-depth",
                           "15",       "--fade-rate", "0.5",     "--carrier",    "-150",    "--carrier-level",
                           "12",       "--second",    "200",     "--second-wpm", "25",      "--second-level",
                           "-3",       "--jitter",    "0.2",     "--dash-ratio", "2.5-3.5", "--clicks",
                           "4",        "--dropout",   "0.5/20",  "--tone-step",  "-50"});
    EXPECT_EQ(reception.Simulation.Tone.Fading.RayleighDopplerHz, 0.2);
    EXPECT_EQ(reception.Simulation.Tone.Fading.SineDepthDb, 15.0);
    EXPECT_EQ(reception.Simulation.Tone.Fading.SineRateHz, 0.5);
    EXPECT_EQ(reception.Simulation.Others.CarrierOffsetHz, -150.0);
    EXPECT_EQ(reception.Simulation.Others.CarrierLevelDb, 12.0);
    EXPECT_EQ(reception.Simulation.Others.SecondOffsetHz, 200.0);
    EXPECT_EQ(reception.Simulation.Others.SecondWpm, 25.0);
    EXPECT_EQ(reception.Simulation.Others.SecondLevelDb, -3.0);
    EXPECT_EQ(reception.Simulation.Tone.Jitter, 0.2);
    // One argument carries both ends of the range: "2.5-3.5" is split at the dash into 2.5 and
    // 3.5.
    EXPECT_EQ(reception.Simulation.Tone.DashRatioLow, 2.5);
    EXPECT_EQ(reception.Simulation.Tone.DashRatioHigh, 3.5);
    EXPECT_EQ(reception.Simulation.Others.ClicksPerSecond, 4.0);
    // The same for a dropout: "0.5/20" is half a second lost in every 20 seconds.
    EXPECT_EQ(reception.Simulation.DropoutSeconds, 0.5);
    EXPECT_EQ(reception.Simulation.DropoutEverySeconds, 20.0);
    EXPECT_EQ(reception.Simulation.Tone.ToneStepHz, -50.0);
    // A single ratio moves the upper end too, so the range cannot keep a default upper end beside
    // the given value.
    EXPECT_EQ(ParseAudioOptions({"simulate", "--wav", "o.wav", "--dash-ratio", "2.8"})
                  .Simulation.Tone.DashRatioHigh,
              2.8);
}

// The rows cover a missing or second input, text where a number belongs, an option of another
// command, an option without its value, and values out of range. Some are wrong only in
// combination: a 4500 Hz tone lies above 4000 Hz, half of the 8000 rate; "3.5-2.5" is a reversed
// range; "30/20" loses more seconds than its period has; a tone step without --wav has nowhere to
// write.
TEST(AudioCommandsTest, RefusesBadCommandLines) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"wav"},
             {"wav", "a.wav", "b.wav"},
             {"wav", "a.wav", "--tone", "loud"},
             {"audio", "--realtime"},
             {"fldigi", "--port", "70000"},
             {"fldigi", "--port"},
             {"simulate", "--wav", "x.wav", "--rate", "4000"},
             {"simulate", "--wav", "x.wav", "--tone", "4500", "--rate", "8000"},
             {"simulate", "--wav", "x.wav", "--unknown"},
             {"simulate", "--wav", "x.wav", "--dash-ratio", "3.5-2.5"},
             {"simulate", "--wav", "x.wav", "--jitter", "0.9"},
             {"simulate", "--wav", "x.wav", "--dropout", "0.5"},
             {"simulate", "--wav", "x.wav", "--dropout", "30/20"},
             {"simulate", "--wav", "x.wav", "--tone-step", "fast"},
             {"simulate", "--tone-step", "50"}}) {
        // Joined only for the failure message, which would otherwise not tell which row was
        // accepted.
        std::string line;
        for (const std::string& argument : arguments)
            line += argument + " ";
        EXPECT_THROW(ParseAudioOptions(arguments), UsageError) << line;
    }
}

// The simulated sonde's audio round trip through the program: written by `simulate --wav`, decoded by
// `wav --echo`, exactly the characters keyed.
struct ProgramTrip {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    std::string Name;
    // Added to the simulate command only. The decoder is not told the tone, speed or configuration
    // and has to find its way from the audio alone.
    std::vector<std::string> Options;
};

// Test names, not bytes, in failure messages.
void PrintTo(const ProgramTrip& row, std::ostream* out) {
    *out << row.Name;
}

class ProgramRoundTrip : public testing::TestWithParam<ProgramTrip> {};

// Two processes run one after the other: the writer must have ended before its recording and the
// text it sent are read. The text file is the reference for what the decoder prints.
TEST_P(ProgramRoundTrip, DecodesTheSimulatedSonde) {
    TemporaryFolder folder;
    std::vector<std::string> simulate{
        "simulate", "--wav", folder.File("sonde.wav"), "--sent", folder.File("sent.txt"), "--minutes", "1.5"};
    simulate.insert(simulate.end(), GetParam().Options.begin(), GetParam().Options.end());
    DecoderProcess writer(simulate);
    EXPECT_NE(writer.ReadLine().find("characters of a simulated Ulvane"), std::string::npos);
    ASSERT_EQ(writer.Wait(), 0) << writer.ErrorOutput();
    const std::string sent = ReadFile(folder.File("sent.txt"));
    // Without this, two empty texts would compare equal and the round trip would pass with nothing
    // sent.
    ASSERT_GT(sent.size(), 50u);

    DecoderProcess decoder(
        {"wav", folder.File("sonde.wav"), "--echo", "--socket", folder.File("decoder.sock")});
    // Reading this line also takes it off the output: RestOfOutput gives only what follows, so the
    // announcement does not end up in the text compared below.
    EXPECT_NE(decoder.ReadLine().find("listens on " + folder.File("decoder.sock")), std::string::npos);
    // The recording lasts 90 seconds and is decoded without --realtime, so it has to go faster
    // than it plays. Running out of time gives -1 and fails here.
    ASSERT_EQ(decoder.Wait(std::chrono::seconds(30)), 0) << decoder.ErrorOutput();
    EXPECT_EQ(WithoutBlanks(decoder.RestOfOutput()), WithoutBlanks(sent));
}

INSTANTIATE_TEST_SUITE_P(
    Sonde, ProgramRoundTrip,
    testing::Values(ProgramTrip{"Clean", {}},
                    ProgramTrip{"Processed6BAt44kHzPlus3dB",
                                {"--config", "6BP:TPUVCCCC", "--rate", "44100", "--snr", "3"}},
                    ProgramTrip{"Raw4CAt15WpmZero_dB",
                                {"--config", "4CR:TUVPVNFFB", "--wpm", "15", "--snr", "0", "--seed", "3"}},
                    ProgramTrip{"Drifting1100HzTone", {"--tone", "1100", "--drift", "20", "--snr", "6"}}),
    [](const testing::TestParamInfo<ProgramTrip>& test) { return test.param.Name; });

// The data frames of a text (between two delimiters, blanks left out), and how many of them were sent
// (intact) or look like a frame of 16 hexadecimal digits but were not sent (false).
struct FrameTally {
    int Intact = 0;
    int False = 0;
};

// Each slash closes one piece and opens the next. For "ab/X/ /Y/" the blanks go first, leaving
// "ab/X//Y/": "ab" is dropped as nothing had opened it, X is kept, the empty piece between the two
// slashes is skipped, and Y is kept. Text after the last slash is dropped, since its end was not
// seen.
std::vector<std::string> DataFrames(const std::string& text) {
    std::vector<std::string> frames;
    std::string current;
    bool open = false;
    for (const char c : WithoutBlanks(text)) {
        if (c != '/') {
            current += c;
            continue;
        }
        if (open && !current.empty())
            frames.push_back(current);
        open = true;
        current.clear();
    }
    return frames;
}

// Frames are matched by content, not by position, so one lost frame does not spoil the count of
// those after it.
FrameTally Tally(const std::string& sent, const std::string& decoded) {
    std::vector<std::string> wanted = DataFrames(sent);
    FrameTally tally;
    for (const std::string& frame : DataFrames(decoded)) {
        const auto found = std::find(wanted.begin(), wanted.end(), frame);
        if (found != wanted.end()) {
            ++tally.Intact;
            // Each frame sent can be matched once. If it was sent once and decoded twice, the
            // first counts as intact and the second, being 16 hexadecimal digits, as false.
            wanted.erase(found);
        } else if (frame.size() == 16 && frame.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
            // A frame of another length or with a doubtful mark in it counts as neither: it is
            // lost, but nobody would take it for valid.
            ++tally.False;
        }
    }
    return tally;
}

// Both runs decode the same noisy recording, so a difference between their tallies comes from the
// options alone.
TEST(AudioCommandsTest, FramesReadWholeRecoverWhatCharactersLoseAndInventNone) {
    TemporaryFolder folder;
    DecoderProcess writer({"simulate", "--wav", folder.File("sonde.wav"), "--sent", folder.File("sent.txt"),
                           "--minutes", "1.5", "--ground", "0", "--snr", "-6", "--seed", "7"});
    ASSERT_EQ(writer.Wait(), 0) << writer.ErrorOutput();
    const std::string sent = ReadFile(folder.File("sent.txt"));
    std::vector<FrameTally> tallies;
    // The mode is itself the last argument. --config still needs its value, added below, while
    // --no-frames takes none. The order matters: tallies[0] is the run with whole frames and
    // tallies[1] the one without.
    for (const char* mode : {"--config", "--no-frames"}) {
        std::vector<std::string> arguments{"wav",      folder.File("sonde.wav"),    "--echo",
                                           "--socket", folder.File("decoder.sock"), mode};
        if (std::string(mode) == "--config")
            arguments.emplace_back("4BR:TPUVNNNF");
        DecoderProcess decoder(arguments);
        // Takes the first line off the output, so that only what follows it is tallied.
        decoder.ReadLine();
        ASSERT_EQ(decoder.Wait(std::chrono::seconds(30)), 0) << decoder.ErrorOutput();
        tallies.push_back(Tally(sent, decoder.RestOfOutput()));
    }
    // These checks depend on the recording chosen above. If the plain run made no false frame, the
    // zero expected of the other run would show nothing, so a change of seed, noise or simulation
    // may call for a new choice.
    EXPECT_GT(tallies[0].Intact, tallies[1].Intact);
    EXPECT_GT(tallies[1].False, 0); // character by character, noise made a frame that looks valid...
    EXPECT_EQ(tallies[0].False, 0); // ...and read whole, its doubtful digit is marked instead
}

TEST(AudioCommandsTest, ReportsAMissingRecording) {
    TemporaryFolder folder;
    DecoderProcess decoder({"wav", folder.File("none.wav"), "--socket", folder.File("decoder.sock")});
    EXPECT_EQ(decoder.Wait(), 1);
    EXPECT_NE(decoder.ErrorOutput().find("cannot read the audio file " + folder.File("none.wav")),
              std::string::npos)
        << decoder.ErrorOutput();
}

// The recording does not exist either. Were it opened first, the program would end with 1 as in
// the test above; the usage exit code and the message show that the configuration is checked
// before it.
TEST(AudioCommandsTest, RefusesABadConfigurationBeforeTheAudio) {
    TemporaryFolder folder;
    DecoderProcess decoder(
        {"wav", folder.File("none.wav"), "--config", "4BR:TPUV", "--socket", folder.File("decoder.sock")});
    EXPECT_EQ(decoder.Wait(), ExitUsage);
    EXPECT_NE(decoder.ErrorOutput().find("bad configuration string \"4BR:TPUV\""), std::string::npos)
        << decoder.ErrorOutput();
}

TEST(AudioCommandsTest, WarnsOfARecordingCutShort) {
    TemporaryFolder folder;
    DecoderProcess writer({"simulate", "--wav", folder.File("sonde.wav"), "--minutes", "0.5"});
    ASSERT_EQ(writer.Wait(), 0) << writer.ErrorOutput();
    // A WAV header of 44 bytes, then 8000 samples a second of 2 bytes each for 20 seconds: 320044
    // bytes. Only the end of the file goes; the header still announces the full length, which is
    // how the cut is noticed. The sum holds for the default sample rate, and the writer must have
    // ended before the file is cut.
    std::filesystem::resize_file(folder.File("sonde.wav"), 44 + 8000 * 2 * 20); // 20 of about 30 seconds
    DecoderProcess decoder(
        {"wav", folder.File("sonde.wav"), "--echo", "--socket", folder.File("decoder.sock")});
    // A damaged recording has an exit code of its own, so a caller can tell it from a complete one
    // even though text was decoded.
    EXPECT_EQ(decoder.Wait(std::chrono::seconds(30)), ExitDamagedInput);
    EXPECT_NE(decoder.ErrorOutput().find("is cut short: its header announces "), std::string::npos)
        << decoder.ErrorOutput();
    EXPECT_GT(WithoutBlanks(decoder.RestOfOutput()).size(), 20u); // what there is still decodes
}

} // namespace
