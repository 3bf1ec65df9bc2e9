// Parsing and checking caldrine-cw's command line, independent of the machine's locale.
#include "decoder/CwCommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Where an option applies: a command, or "simulate --wav" (the simulated audio) as a command of its own.
constexpr std::string_view SimulateWav = "simulate --wav";
// Like SimulateWav, this is matched against the names in OptionRow::Commands. ParseCommandLine
// picks it when the command is simulate and --iq appears among the arguments.
constexpr std::string_view SimulateIq = "simulate --iq";

// One row drives three things: finding the option while parsing, deciding whether the command
// accepts it, and printing its line in the usage text. A new option therefore needs just a row in
// Table.
struct OptionRow {
    std::string_view Name;
    std::string_view Value; // what the value is, for the usage text; empty for a switch
    // The names must match those in the command table exactly. "simulate" covers the plain command
    // and its --wav and --iq forms, while SimulateWav or SimulateIq names one form of it.
    std::vector<std::string_view> Commands;
    std::string_view Help;
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
    // result through their first argument. A switch is handed an empty string. Values are checked
    // in here, so a bad one raises UsageError during parsing.
    void (*Set)(CwCommandLine&, const std::string&);
};

// Formats a limit for an error message without trailing zeros. %g keeps six significant digits, so
// 0.5 prints as 0.5 and 20e6 as 2e+07.
std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Reads the whole text as one number within low and high, both included. from_chars ignores the
// locale, so the decimal sign is a point everywhere, and it accepts neither leading blanks nor a
// plus sign.
double Number(std::string_view option, const std::string& text, double low, double high) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the end of the text refuses trailing characters such as "20x". The
    // isfinite test is needed because from_chars reads "inf" and "nan" as valid numbers.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(std::string(option) + " needs a number, not \"" + text + "\"");
    // NaN must have been refused before this point: both comparisons would be false for it and it
    // would pass as in range.
    if (value < low || value > high)
        throw UsageError(std::string(option) + " must lie between " + Plain(low) + " and " + Plain(high));
    return value;
}

// Covers the full unsigned 64-bit range, as a random seed may use any of it. A minus sign is
// refused by from_chars for an unsigned type, and a value that doesn't fit comes back as an error
// instead of wrapping round.
std::uint64_t Whole(std::string_view option, const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError(std::string(option) + " needs a whole number, not \"" + text + "\"");
    return value;
}

// The bounded form, with both limits allowed. Malformed, overflowing and out-of-range texts share
// one message that names the range, so "8000.5" and "7000" are answered alike for a range from
// 8000.
int Whole(std::string_view option, const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

// "2.5-3.5" or one ratio for every transmission.
void SetDashRatio(KeyedToneOptions& tone, const std::string& text) {
    // The search starts at the second character so that a leading minus sign is not taken for the
    // separator: "-3" goes to Number whole and fails the range check. In "2.5-3.5" the dash is
    // found at index 3.
    const std::size_t dash = text.find('-', 1);
    tone.DashRatioLow = Number("--dash-ratio", text.substr(0, dash), 2, 5);
    // The low ratio serves as the lower limit for the high one, which keeps the pair in order:
    // "3.5-2.5" is refused because 2.5 does not lie between 3.5 and 5. A single ratio fills both
    // ends. The low end must be parsed first for this.
    tone.DashRatioHigh = dash == std::string::npos
                             ? tone.DashRatioLow
                             : Number("--dash-ratio", text.substr(dash + 1), tone.DashRatioLow, 5);
}

// Hertz with an optional k or M: "403.5M", "50k", "2048000".
double Hertz(std::string_view option, std::string text, double low, double high) {
    // The suffix is cut off and kept as a factor. "403.5M" becomes "403.5" with scale 1e6, hence
    // 403500000. One suffix is removed at most, and a lone "k" leaves an empty text that Number
    // refuses.
    double scale = 1.0;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) {
        scale = text.back() == 'k' ? 1e3 : 1e6;
        text.pop_back();
    }
    // The limits are divided by the scale because the number is checked before it is multiplied.
    // With limits of 1000 and 5e6, "50k" is checked as 50 between 1 and 5000, and an error message
    // quotes the limits in the unit the user typed.
    const double value = Number(option, text, low / scale, high / scale) * scale;
    return value;
}

// "A,B": two numbers, as --spur OFFSET_HZ,DB and --imbalance DB,DEGREES take them.
std::pair<double, double> Pair(std::string_view option, const std::string& text, double lowA, double highA,
                               double lowB, double highB) {
    // The text is split at the first comma. A further comma ends up in the second part, where
    // Number refuses it as trailing text.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError(std::string(option) + " needs two numbers joined by a comma, not \"" + text + "\"");
    return {Number(option, text.substr(0, comma), lowA, highA),
            Number(option, text.substr(comma + 1), lowB, highB)};
}

// Turns the std::invalid_argument raised for an unknown format name into a UsageError that names
// the option, so it is reported like other command line mistakes.
IqFormat FormatNamed(const std::string& text) {
    try {
        return IqFormatNamed(text);
    } catch (const std::invalid_argument& error) {
        throw UsageError(std::string("--format: ") + error.what());
    }
}

// "0.5/20": silent for half a second every 20 seconds.
void SetDropout(AudioSimulationOptions& simulation, const std::string& text) {
    // The length of the silence stands before the slash and the period after it; both parts are
    // required.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        throw UsageError("--dropout needs SECONDS/EVERY, not \"" + text + "\"");
    // The period is parsed first because it is the upper limit for the silence. "0.5/20" stores
    // 20, then accepts 0.5 between 0 and 20, while "30/20" is refused.
    simulation.DropoutEverySeconds = Number("--dropout", text.substr(slash + 1), 1, 3600);
    simulation.DropoutSeconds = Number("--dropout", text.substr(0, slash), 0, simulation.DropoutEverySeconds);
}

using C = CwCommandLine;
using S = const std::string&;

// The rows are built on the first call and live until the program ends, so views and iterators
// into them stay valid. Setters often write one value into several of the Sonde, Sound and Radio
// groups, because ParseCwOptions and ParseAudioOptions each hand out a single group. The usage
// text lists the rows in this order.
const std::vector<OptionRow>& Table() {
    static const std::vector<OptionRow> rows{
        {"--socket",
         "PATH",
         {"simulate", "text", "replay", "audio", "wav", "fldigi", "sdr", "iq", "practice"},
         "the socket to serve (default: the exchange library's)",
         [](C& o, S v) { o.Sonde.SocketPath = o.Sound.SocketPath = o.Radio.SocketPath = v; }},
        {"--echo",
         "",
         {"simulate", "text", "replay", "audio", "wav", "fldigi", "sdr", "iq", "practice"},
         "also print the characters sent",
         [](C& o, S) { o.Sonde.Echo = o.Sound.Echo = o.Radio.Echo = true; }},
        {"--wpm",
         "N",
         {"simulate", "text", "replay", "practice"},
         "Morse speed, words a minute (default 20)",
         [](C& o, S v) { o.Sound.Simulation.Tone.Wpm = o.Sonde.Wpm = Number("--wpm", v, 1, 200); }},
        {"--speedup",
         "F",
         {"simulate", "text", "replay", "practice"},
         "time runs this many times faster",
         [](C& o, S v) { o.Sonde.Speedup = o.Sound.Speedup = Number("--speedup", v, 0.01, 1e6); }},
        {"--instant",
         "",
         {"text", "replay"},
         "send everything at once",
         [](C& o, S) { o.Sonde.Instant = true; }},
        {"--config",
         "STRING",
         {"simulate", "audio", "wav", "sdr", "iq", "practice"},
         "the sonde's configuration (simulate, practice: 4BR:TPUVNNNF; decoding: read from its broadcasts)",
         [](C& o, S v) {
             // The value goes both to the simulated sonde and to the decoders. For practice, Check
             // later clears the sound decoder's copy so that the configuration has to be learned
             // from the broadcasts.
             o.Sonde.Simulator.Config = o.Sound.Sonde.Config = o.Sound.Configuration = o.Radio.Configuration =
                 v;
         }},
        {"--no-frames",
         "",
         {"audio", "wav", "sdr", "iq", "practice"},
         "decode character by character, not frame by frame",
         [](C& o, S) { o.Sound.Frames = o.Radio.Frames = false; }},
        {"--elevation",
         "M",
         {"simulate", "practice"},
         "the launch site's elevation",
         [](C& o, S v) { o.Sonde.Simulator.ElevationMetres = Number("--elevation", v, -500, 6000); }},
        {"--seed",
         "N",
         {"simulate", "practice"},
         "the simulation's random seed",
         [](C& o, S v) { o.Sonde.Simulator.Seed = Whole("--seed", v); }},
        {"--truth",
         "FILE",
         {"simulate"},
         "write the true values of every frame",
         [](C& o, S v) { o.Sonde.Simulator.TruthFile = v; }},
        {"--errors",
         "RATE",
         {"simulate"},
         "share of characters corrupted",
         [](C& o, S v) { o.Sonde.Simulator.ErrorRate = Number("--errors", v, 0, 1); }},
        {"--ground",
         "SECONDS",
         {"simulate", "practice"},
         "time on the ground before launch (default 120)",
         [](C& o, S v) { o.Sonde.Simulator.GroundSeconds = Number("--ground", v, 0, 86400); }},
        {"--rebroadcast",
         "SECONDS",
         {"simulate", "practice"},
         "repeat the configuration on the ground this often",
         [](C& o, S v) { o.Sonde.Simulator.RebroadcastSeconds = Number("--rebroadcast", v, 0, 86400); }},
        {"--device",
         "NAME",
         {"audio", "sdr"},
         "the ALSA capture device (default \"default\")",
         [](C& o, S v) { o.Sound.Device = o.Radio.Device = v; }},
        {"--realtime",
         "",
         {"wav", "iq"},
         "pace the recording in real time",
         [](C& o, S) { o.Sound.Realtime = o.Radio.Realtime = true; }},
        {"--host",
         "ADDRESS",
         {"fldigi"},
         "fldigi's address (default 127.0.0.1)",
         [](C& o, S v) { o.Sound.Host = v; }},
        {"--port",
         "N",
         {"fldigi"},
         "fldigi's XML-RPC port (default 7362)",
         [](C& o, S v) { o.Sound.Port = Whole("--port", v, 1, 65535); }},
        {"--tone",
         "HZ",
         {"audio", "wav", SimulateWav, "practice"},
         "the tone to decode (default: found) or to key (700)",
         [](C& o, S v) { o.Sound.Simulation.Tone.ToneHz = o.Sound.ToneHz = Number("--tone", v, 100, 4000); }},
        {"--wav",
         "FILE",
         {"simulate"},
         "write the transmission as audio instead of serving it",
         [](C& o, S v) { o.Sound.Simulation.WavPath = v; }},
        {"--sent",
         "FILE",
         {SimulateWav},
         "write the characters keyed into the audio",
         [](C& o, S v) { o.Sound.Simulation.SentPath = v; }},
        {"--minutes",
         "M",
         {SimulateWav},
         "length of the audio (default 10)",
         [](C& o, S v) { o.Sound.Simulation.Minutes = Number("--minutes", v, 0.01, 1440); }},
        {"--rate",
         "HZ",
         {SimulateWav, "sdr", "iq", SimulateIq},
         "sample rate (default 8000)",
         [](C& o, S v) {
             // Sdr is settled before any setter runs, so --iq may stand after --rate. The radio
             // form takes a suffix and 16000 to 20e6, as in "2.4M"; the audio form takes a plain
             // whole number, so "48k" is refused there.
             if (o.Sdr)
                 o.Radio.Rate = o.Radio.Simulation.SampleRate = Hertz("--rate", v, 16000, 20e6);
             else
                 o.Sound.Simulation.Tone.SampleRate = Whole("--rate", v, 8000, 192000);
         }},
        {"--snr",
         "DB",
         {SimulateWav, "practice"},
         "key-down tone over the noise in 500 Hz (default: no noise)",
         [](C& o, S v) { o.Sound.Simulation.Tone.SnrDb = Number("--snr", v, -40, 80); }},
        {"--drift",
         "HZ_PER_MIN",
         {SimulateWav, SimulateIq, "practice"},
         "the tone drifts",
         [](C& o, S v) {
             // The same option allows up to 20000 Hz a minute either way in the radio forms and
             // 1000 in the audio forms. Both groups receive the value, whichever range applied.
             o.Sound.Simulation.Tone.DriftHzPerMinute = o.Radio.Simulation.DriftHzPerMinute =
                 o.Sdr ? Number("--drift", v, -20000, 20000) : Number("--drift", v, -1000, 1000);
         }},
        {"--fading",
         "",
         {SimulateWav, "practice"},
         "slow fading by a few scattered paths",
         [](C& o, S) { o.Sound.Simulation.Tone.Fading.Scattered = true; }},
        {"--rayleigh",
         "DOPPLER_HZ",
         {SimulateWav},
         "Rayleigh fading with this Doppler spread",
         [](C& o, S v) {
             o.Sound.Simulation.Tone.Fading.RayleighDopplerHz = Number("--rayleigh", v, 0.001, 50);
         }},
        {"--fade-depth",
         "DB",
         {SimulateWav},
         "a sinusoidal fade this deep...",
         [](C& o, S v) { o.Sound.Simulation.Tone.Fading.SineDepthDb = Number("--fade-depth", v, 0, 60); }},
        {"--fade-rate",
         "HZ",
         {SimulateWav},
         "...this many times a second (default 0.3)",
         [](C& o, S v) { o.Sound.Simulation.Tone.Fading.SineRateHz = Number("--fade-rate", v, 0.001, 50); }},
        {"--carrier",
         "OFFSET_HZ",
         {SimulateWav},
         "a steady carrier this far from the tone...",
         [](C& o, S v) { o.Sound.Simulation.Others.CarrierOffsetHz = Number("--carrier", v, -3000, 3000); }},
        {"--carrier-level",
         "DB",
         {SimulateWav},
         "...this much stronger (default 10)",
         [](C& o, S v) { o.Sound.Simulation.Others.CarrierLevelDb = Number("--carrier-level", v, -60, 40); }},
        {"--second",
         "OFFSET_HZ",
         {SimulateWav},
         "a second Morse signal this far from the tone...",
         [](C& o, S v) { o.Sound.Simulation.Others.SecondOffsetHz = Number("--second", v, -3000, 3000); }},
        {"--second-wpm",
         "N",
         {SimulateWav},
         "...at this speed (default 28)...",
         [](C& o, S v) { o.Sound.Simulation.Others.SecondWpm = Number("--second-wpm", v, 5, 60); }},
        {"--second-level",
         "DB",
         {SimulateWav},
         "...and this much stronger (default 0)",
         [](C& o, S v) { o.Sound.Simulation.Others.SecondLevelDb = Number("--second-level", v, -60, 40); }},
        {"--jitter",
         "SHARE",
         {SimulateWav},
         "every element and gap stretched by up to this share",
         [](C& o, S v) { o.Sound.Simulation.Tone.Jitter = Number("--jitter", v, 0, 0.5); }},
        {"--dash-ratio",
         "R|LOW-HIGH",
         {SimulateWav},
         "dashes this many dots long, per transmission",
         [](C& o, S v) { SetDashRatio(o.Sound.Simulation.Tone, v); }},
        {"--since",
         "SECONDS",
         {"practice"},
         "the sonde was switched on this long ago: its first broadcasts are not heard",
         [](C& o, S v) { o.Sound.SinceSeconds = Number("--since", v, 0, 86400); }},
        {"--dropout",
         "SECONDS/EVERY",
         {SimulateWav},
         "everything silent this long this often (a squelch, an antenna turning)",
         [](C& o, S v) { SetDropout(o.Sound.Simulation, v); }},
        {"--tone-step",
         "HZ",
         {SimulateWav},
         "the tone jumps by this much halfway through",
         [](C& o, S v) { o.Sound.Simulation.Tone.ToneStepHz = Number("--tone-step", v, -1000, 1000); }},
        {"--clicks",
         "PER_SECOND",
         {SimulateWav},
         "impulsive clicks",
         [](C& o, S v) { o.Sound.Simulation.Others.ClicksPerSecond = Number("--clicks", v, 0, 1000); }},
        {"--clip",
         "DB",
         {SimulateWav},
         "the receiver this much too loud: clipped at full scale",
         [](C& o, S v) { o.Sound.Simulation.Overdrive.ClipGainDb = Number("--clip", v, 0, 60); }},
        {"--limit",
         "",
         {SimulateWav},
         "a fast AGC holding the envelope at full scale, lifting the noise between elements",
         [](C& o, S) { o.Sound.Simulation.Overdrive.Limit = true; }},
        {"--hard-limit",
         "",
         {SimulateWav},
         "a hard limiter: every sample at full scale, only its sign kept",
         [](C& o, S) { o.Sound.Simulation.Overdrive.HardLimit = true; }},
        {"--iq",
         "FILE",
         {"simulate"},
         "write the transmission as a dongle's IQ recording instead of serving it",
         [](C& o, S v) { o.Radio.Simulation.Path = v; }},
        {"--freq",
         "HZ",
         {"sdr", "iq", SimulateIq},
         "the tuning, with k or M (simulate --iq: 403M)",
         [](C& o, S v) {
             // The lower limit of 1e5 is above zero, so Check can tell that a frequency was given
             // by testing FrequencyHz for being positive.
             o.Radio.FrequencyHz = o.Radio.Simulation.CenterHz = Hertz("--freq", v, 1e5, 1e10);
         }},
        {"--rtl-tcp",
         "HOST:PORT",
         {"sdr"},
         "a dongle behind an rtl_tcp server instead of a SoapySDR device",
         [](C& o, S v) { o.Radio.RtlTcp = v; }},
        {"--list",
         "",
         {"sdr"},
         "print the SoapySDR devices found, one a line: their arguments, a tab, their name",
         [](C& o, S) { o.Radio.List = true; }},
        {"--gain",
         "DB|auto",
         {"sdr"},
         "the radio's gain (default auto)",
         [](C& o, S v) {
             // "auto" empties the optional instead of storing a special number, so "--gain 20
             // --gain auto" ends with no fixed gain.
             if (v == "auto")
                 o.Radio.GainDb.reset();
             else
                 o.Radio.GainDb = Number("--gain", v, -20, 100);
         }},
        {"--ppm",
         "PPM",
         {"sdr", "iq", SimulateIq},
         "the radio's frequency error",
         [](C& o, S v) { o.Radio.Ppm = o.Radio.Simulation.Ppm = Number("--ppm", v, -500, 500); }},
        {"--span",
         "HZ",
         {"sdr", "iq"},
         "search this far each side of the tuning (default 50k)",
         [](C& o, S v) { o.Radio.SpanHz = Hertz("--span", v, 1000, 5e6); }},
        {"--format",
         "u8|s8|s16|f32",
         {"iq", SimulateIq},
         "a raw recording's samples (default u8)",
         [](C& o, S v) { o.Radio.Format = o.Radio.Simulation.Format = FormatNamed(v); }},
        {"--offset",
         "HZ",
         {SimulateIq},
         "the sonde's carrier from the centre (default 20k)",
         [](C& o, S v) { o.Radio.Simulation.OffsetHz = Hertz("--offset", v, -1e7, 1e7); }},
        {"--dc",
         "DB",
         {SimulateIq},
         "a DC spike this much over the sonde",
         [](C& o, S v) { o.Radio.Simulation.DcLevelDb = Number("--dc", v, -60, 60); }},
        {"--spur",
         "HZ,DB",
         {SimulateIq},
         "a steady carrier this far from the centre, this much over the sonde (repeatable)",
         [](C& o, S v) {
             // Both parts go through Number, not Hertz, so the offset is written without k or M:
             // "30000,-10" is a carrier 30000 Hz above the centre at -10 dB.
             const auto [offset, level] = Pair("--spur", v, -1e7, 1e7, -60, 60);
             // Each --spur appends a carrier, whereas repeating an option that stores a single
             // value replaces the earlier one.
             o.Radio.Simulation.Carriers.push_back({offset, level});
         }},
        {"--imbalance",
         "DB,DEGREES",
         {SimulateIq},
         "Q's gain over I's and its phase error",
         [](C& o, S v) {
             // Both numbers are parsed before either is stored. The gain may be up to 6 dB and the
             // phase error up to 30 degrees, in either direction.
             const auto [gain, degrees] = Pair("--imbalance", v, -6, 6, -30, 30);
             o.Radio.Simulation.ImbalanceDb = gain;
             o.Radio.Simulation.ImbalanceDegrees = degrees;
         }},
    };
    return rows;
}

// Describes a command for the parser and for the usage text. A non-empty Input lets the parser
// accept one argument that is not an option.
struct CommandRow {
    std::string_view Name;
    std::string_view Input; // the positional argument, empty for none
    // Marks a command whose options come from ParseAudioOptions. It is false for simulate, which
    // --wav turns into an audio command, and for the radio commands, which ParseCommandLine marks
    // through Sdr instead.
    bool Audio;
    std::string_view Help;
};

// The parser looks up the first argument alone, so typing simulate --wav finds the plain simulate
// row. That row has no Input: the FILE shown for the --wav and --iq forms is read as the value of
// the option itself.
const std::vector<CommandRow>& Commands() {
    static const std::vector<CommandRow> rows{
        {"simulate", "", false,
         "serve a simulated sonde's Morse; a line on standard input or SIGUSR1 restarts it"},
        {SimulateWav, "FILE", true, "write the simulated sonde's transmission as a receiver's audio"},
        {"text", "FILE|-", false, "serve a text (- for standard input) once a client connects"},
        {"replay", "DATAFILE", false, "serve the frames of a recorded flight once a client connects"},
        {"audio", "", true, "serve the Morse decoded from the sound card"},
        {"wav", "FILE", true, "serve the Morse decoded from a recording"},
        {"fldigi", "", true, "serve the characters that fldigi decodes"},
        {"practice", "", true, "serve the Morse decoded from a simulated sonde's audio, made in real time"},
        {"sdr", "", false, "serve the Morse of the sonde found near --freq by an SDR dongle"},
        {"iq", "FILE", false, "serve the Morse of the sonde found in an IQ recording"},
        {SimulateIq, "FILE", false, "write the simulated sonde as an SDR dongle's IQ recording"},
    };
    return rows;
}

// Compares whole names, so an option listed for "simulate --wav" does not count as one of
// "simulate". The parser relies on that difference to spot options that need --wav.
bool AppliesTo(const OptionRow& row, std::string_view command) {
    return std::find(row.Commands.begin(), row.Commands.end(), command) != row.Commands.end();
}

// Puts " and " before the last name and the separator between the others: sdr, iq and simulate
// --iq. A single name is returned unchanged, because the first position is tested before the last.
std::string Joined(const std::vector<std::string_view>& commands, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < commands.size(); ++i)
        text += std::string(i == 0 ? "" : (i + 1 == commands.size() ? " and " : separator)) +
                std::string(commands[i]);
    return text;
}

// What only the whole command line can tell.
void Check(CwCommandLine& line, bool haveInput, bool wavOnly, std::string_view wavOnlyName, bool wpmGiven) {
    // These checks run after the last setter, so they hold for any order of options. Besides
    // refusing bad combinations, this function copies settings between the groups, and the
    // returned options are incomplete until that is done.
    const std::string& command = line.Command;
    // The parser lets an option such as --snr pass for a plain simulate and leaves the refusal to
    // this test. With --iq it is not refused here, since the tone settings are copied into the IQ
    // simulation below.
    if (command == "simulate" && !line.Audio && !line.Sdr && wavOnly)
        throw UsageError(std::string(wavOnlyName) + " is an option of simulate --wav only");
    // A "-" counts as input here, so standard input satisfies the test.
    if (command == "text" && !haveInput)
        throw UsageError("text needs a FILE (or - for standard input)");
    if (command == "replay" && !haveInput)
        throw UsageError("replay needs a DATAFILE");
    // The parser accepts "-" as input for any command that takes a file, so replay has to refuse
    // it separately.
    if (command == "replay" && line.Sonde.Input == "-")
        throw UsageError("replay needs a DATAFILE, not standard input");
    if (command == "wav" && !haveInput)
        throw UsageError("wav needs the recording's file name");
    // Listing the devices needs no tuning, so --list lifts the demand for a frequency.
    if (command == "sdr" && line.Radio.FrequencyHz <= 0.0 && !line.Radio.List)
        throw UsageError("sdr needs --freq HZ, the frequency to tune to");
    if (command == "iq" && !haveInput)
        throw UsageError("iq needs the recording's file name");
    if (command == "simulate" && line.Sdr) {
        // Sdr takes precedence over Audio when both options are present, so the stored WAV path is
        // what reveals that --wav was given too.
        if (!line.Sound.Simulation.WavPath.empty())
            throw UsageError("simulate writes either --wav or --iq, not both");
        IqSimulationOptions& iq = line.Radio.Simulation;
        // The tone options write to the Sound group, so the whole tone is copied from there. The
        // seed has to follow the copy: --seed writes to the simulator's options alone, and copying
        // the tone afterwards would overwrite it.
        iq.Tone = line.Sound.Simulation.Tone;
        iq.Tone.Seed = line.Sonde.Simulator.Seed;
        iq.Minutes = line.Sound.Simulation.Minutes;
        iq.SentPath = line.Sound.Simulation.SentPath;
        line.Radio.Sonde = line.Sonde.Simulator;
        // The carrier must lie within half the sample rate of the centre, on either side, with
        // 1000 Hz to spare. An offset of 20000 needs a rate of at least 2 * 20000 + 2000 = 42000,
        // so "--rate 40k" is refused with it.
        if (iq.SampleRate < 2.0 * std::abs(iq.OffsetHz) + 2000.0)
            throw UsageError("--offset must lie within the band that --rate leaves");
    }
    if (command == "simulate" && line.Audio) {
        KeyedToneOptions& tone = line.Sound.Simulation.Tone;
        // The --wpm setter allows 1 to 200 because commands that serve text share it; keyed audio
        // takes the narrower 5 to 60. The test applies to a speed the user gave, not to the
        // default.
        if (wpmGiven && (tone.Wpm < 5 || tone.Wpm > 60))
            throw UsageError("--wpm must lie between 5 and 60 for simulate --wav");
        // A sampled signal can't carry a tone at or above half its sample rate. With --tone
        // limited to 4000 and --rate to at least 8000, the pair 4000 and 8000 is the case this
        // catches.
        if (tone.ToneHz >= tone.SampleRate / 2.0)
            throw UsageError("--tone must lie below half the sample rate");
        // Options such as --elevation, --errors and --ground are stored in the Sonde group, but
        // ParseAudioOptions returns Sound, so the simulated sonde has to be copied across.
        line.Sound.Sonde = line.Sonde.Simulator;
        tone.Seed = line.Sonde.Simulator.Seed;
    }
    if (command == "practice") {
        if (wpmGiven && (line.Sound.Simulation.Tone.Wpm < 5 || line.Sound.Simulation.Tone.Wpm > 60))
            throw UsageError("--wpm must lie between 5 and 60 for practice");
        // The options describe the simulated sonde and its tone; the decoder learns both as from a receiver.
        line.Sound.Sonde = line.Sonde.Simulator;
        // One seed governs both the simulated sonde and its tone, so the same --seed repeats the
        // two together.
        line.Sound.Simulation.Tone.Seed = line.Sonde.Simulator.Seed;
        // --config and --tone have stored their values for the decoder as well. Clearing the
        // decoder's copies keeps it from being told the answers; the simulated sonde and the keyed
        // tone keep theirs.
        line.Sound.Configuration.clear();
        line.Sound.ToneHz = 0.0;
    }
}

} // namespace

// Settles the command and its form first, then applies the options in the order given, and finally
// lets Check judge the whole. Any mistake raises UsageError, so a returned result has passed every
// step.
CwCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw UsageError("no command given");
    CwCommandLine line;
    line.Command = arguments[0];
    const auto command = std::find_if(Commands().begin(), Commands().end(),
                                      [&](const CommandRow& row) { return row.Name == line.Command; });
    if (command == Commands().end())
        throw UsageError("unknown command \"" + line.Command + "\"");
    // The arguments are scanned for --wav ahead of the loop because the setters and the test of
    // where an option belongs depend on the form. Another command with --wav gets through here but
    // is refused in the loop, as the option's row names simulate alone.
    line.Audio = command->Audio || std::find(arguments.begin(), arguments.end(), "--wav") != arguments.end();
    line.Sdr = line.Command == "sdr" || line.Command == "iq" ||
               (line.Command == "simulate" &&
                std::find(arguments.begin(), arguments.end(), "--iq") != arguments.end());
    // Audio and Sdr are never both true after this, which ParseAudioOptions relies on to turn the
    // radio commands away.
    line.Audio = line.Audio && !line.Sdr;
    line.Radio.Command = line.Command;
    line.Sound.Command = line.Command;
    line.Sonde.Command = line.Command;
    // The tone to key defaults to 700 Hz and is set before the loop so that --tone can replace it.
    // The decoder's own ToneHz is left untouched, as its default is to find the tone.
    line.Sound.Simulation.Tone.ToneHz = 700.0;
    // The name under which the option table lists the chosen form: "simulate --iq", "simulate
    // --wav" or the command as typed. It may be a view into line.Command, which must not change
    // while the loop runs.
    const std::string_view where = line.Command != "simulate" ? std::string_view(line.Command)
                                   : line.Sdr                 ? SimulateIq
                                   : line.Audio               ? SimulateWav
                                                              : std::string_view(line.Command);
    bool haveInput = false, wavOnly = false, wpmGiven = false;
    std::string_view wavOnlyName;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The name has to match exactly: neither abbreviations nor "--wpm=20" are recognised.
        const auto row = std::find_if(Table().begin(), Table().end(),
                                      [&](const OptionRow& r) { return r.Name == argument; });
        if (row == Table().end()) {
            // One input is accepted, and just for a command that declares it. "-" passes as
            // standard input, and a name with a single leading dash passes as a file. A second
            // input falls through to the error below.
            if (!command->Input.empty() && !haveInput && (argument == "-" || !argument.starts_with("--"))) {
                line.Sonde.Input = line.Sound.Input = line.Radio.Input = argument;
                haveInput = true;
                continue;
            }
            throw UsageError("unexpected argument \"" + argument + "\" for " + line.Command);
        }
        // Lets options of simulate --wav through for every form of simulate, so that Check can
        // answer with a message that points to --wav.
        const bool wavRow = line.Command == "simulate" && AppliesTo(*row, SimulateWav);
        // An option is accepted if its row names the command, the exact form, or the --wav form of
        // simulate. For example, "wav FILE --snr 10" fails all three and reports that --snr is an
        // option of simulate --wav and practice only.
        if (!AppliesTo(*row, line.Command) && !AppliesTo(*row, where) && !wavRow)
            throw UsageError(argument + " is an option of " + Joined(row->Commands, ", ") + " only");
        // Remembers the first option that plain simulate does not take, for the message in Check.
        // The name is a view into the static table, so it remains valid.
        if (wavRow && !AppliesTo(*row, "simulate") && !wavOnly) {
            wavOnly = true;
            wavOnlyName = row->Name;
        }
        wpmGiven = wpmGiven || argument == "--wpm";
        std::string value;
        if (!row->Value.empty()) {
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a value");
            // The next argument is taken whatever it looks like, which is what allows negative
            // values such as "--elevation -50". Advancing i keeps the loop from reading it again
            // as an option.
            value = arguments[++i];
        }
        row->Set(line, value);
    }
    Check(line, haveInput, wavOnly, wavOnlyName, wpmGiven);
    return line;
}

// Refuses the audio and radio forms, which leaves simulate without --wav or --iq, text and replay.
// The Sonde group alone is returned.
CwOptions ParseCwOptions(const std::vector<std::string>& arguments) {
    CwCommandLine line = ParseCommandLine(arguments);
    if (line.Audio || line.Sdr)
        throw UsageError(line.Command + " is a command of the audio side");
    return line.Sonde;
}

// The counterpart for the audio commands. Since Audio is cleared when Sdr is set, sdr, iq and
// simulate --iq are refused here as well.
AudioOptions ParseAudioOptions(const std::vector<std::string>& arguments) {
    CwCommandLine line = ParseCommandLine(arguments);
    if (!line.Audio)
        throw UsageError(line.Command + " without --wav is not a command of the audio side");
    return line.Sound;
}

// Builds the text from the two tables on the first call and returns the same string afterwards, so
// the help follows the tables when a row is added or changed.
const std::string& CwUsage() {
    static const std::string usage = [] {
        std::string text =
            "usage: caldrine-cw COMMAND [OPTIONS]    (caldrine-cw --help, --version)\ncommands:\n";
        // Shared by the rows of both loops. snprintf cuts a row longer than 255 characters, and
        // its newline goes with it, so help texts have to stay well below that.
        char line[256];
        for (const CommandRow& command : Commands()) {
            const std::string name =
                std::string(command.Name) + (command.Input.empty() ? "" : " ") + std::string(command.Input);
            // The help is copied into a std::string because %s needs a terminating zero, which a
            // string_view does not promise. The name is padded to 22 columns.
            std::snprintf(line, sizeof(line), "  %-22s %s\n", name.c_str(),
                          std::string(command.Help).c_str());
            text += line;
        }
        text += "options (the commands they belong to):\n";
        for (const OptionRow& row : Table()) {
            const std::string name =
                std::string(row.Name) + (row.Value.empty() ? "" : " ") + std::string(row.Value);
            const std::string where = row.Commands.size() + 1 == Commands().size()
                                          ? "all but simulate --wav"
                                          : Joined(row.Commands, ", ");
            // The name column is 24 wide; "--dash-ratio R|LOW-HIGH" takes 23 of it. A longer name
            // would not be cut but would push its help text out of line.
            std::snprintf(line, sizeof(line), "  %-24s %s [%s]\n", name.c_str(),
                          std::string(row.Help).c_str(), where.c_str());
            text += line;
        }
        text += "exit status: 0 done, 1 failure, 2 bad command line or configuration, 3 decoded from damaged "
                "audio (see the warning)\n";
        return text;
    }();
    return usage;
}
