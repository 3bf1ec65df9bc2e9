// Parsing and checking caldrine-cw's command line, independent of the machine's locale.
#include "decoder/CwOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

// Turns an argument list into a CwOptions, or throws UsageError with the reason. ParseCwOptions
// takes the first argument as the command and walks the rest once: flags are tested by name,
// options with a value are looked up in the ValueOptions table, and what is left can be the one
// input of text or replay. The setters in the table write straight into the CwOptions being filled
// and leave numeric text to Number and Whole, so a limit is changed in its table entry.
const char* const CwUsage =
    "usage: caldrine-cw simulate [--config STRING] [--wpm N] [--speedup F] [--elevation M] [--seed N]\n"
    "                            [--ground SECONDS] [--rebroadcast SECONDS] [--errors RATE] [--truth FILE]\n"
    "       caldrine-cw text FILE|- [--wpm N] [--instant]\n"
    "       caldrine-cw replay DATAFILE [--wpm N] [--instant]\n"
    "common options: --socket PATH  --echo  --speedup F\n"
    "simulate: a line on standard input or SIGUSR1 switches the simulated sonde off and on again.\n";

namespace {

std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Both bounds are allowed values: --wpm takes 1 and 200 themselves. The whole text has to be used
// up, so "20wpm" is refused instead of being read as 20.
double Number(const std::string& option, const std::string& text, double low, double high) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also reads "inf" and "nan". A NaN would pass the range test below, because
    // both of its comparisons are false for it.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(option + " needs a number, not \"" + text + "\"");
    if (value < low || value > high)
        throw UsageError(option + " must lie between " + Plain(low) + " and " + Plain(high));
    return value;
}

// Reading into an unsigned type makes std::from_chars refuse a minus sign, and a value beyond 64
// bits comes back as an error instead of wrapping round.
std::uint64_t Whole(const std::string& option, const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    return value;
}

using Setter = std::function<void(CwOptions&, const std::string&)>;

struct ValueOption {
    Setter Set;
    bool SimulateOnly;
};

const std::map<std::string, ValueOption>& ValueOptions() {
    // Built on the first call and shared after that. The parser compares an iterator from one call
    // with end() from another, which is valid only because both calls return the same map.
    static const std::map<std::string, ValueOption> options{
        {"--socket", {[](CwOptions& o, const std::string& v) { o.SocketPath = v; }, false}},
        {"--wpm", {[](CwOptions& o, const std::string& v) { o.Wpm = Number("--wpm", v, 1, 200); }, false}},
        {"--speedup",
         {[](CwOptions& o, const std::string& v) { o.Speedup = Number("--speedup", v, 0.01, 1e6); }, false}},
        {"--config", {[](CwOptions& o, const std::string& v) { o.Simulator.Config = v; }, true}},
        {"--elevation",
         {[](CwOptions& o, const std::string& v) {
              o.Simulator.ElevationMetres = Number("--elevation", v, -500, 6000);
          },
          true}},
        {"--seed", {[](CwOptions& o, const std::string& v) { o.Simulator.Seed = Whole("--seed", v); }, true}},
        {"--truth", {[](CwOptions& o, const std::string& v) { o.Simulator.TruthFile = v; }, true}},
        {"--errors",
         {[](CwOptions& o, const std::string& v) { o.Simulator.ErrorRate = Number("--errors", v, 0, 1); },
          true}},
        {"--ground",
         {[](CwOptions& o, const std::string& v) {
              o.Simulator.GroundSeconds = Number("--ground", v, 0, 86400);
          },
          true}},
        {"--rebroadcast",
         {[](CwOptions& o, const std::string& v) {
              o.Simulator.RebroadcastSeconds = Number("--rebroadcast", v, 0, 86400);
          },
          true}},
    };
    return options;
}

} // namespace

CwOptions ParseCwOptions(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw UsageError("no command given");
    CwOptions options;
    options.Command = arguments[0];
    if (options.Command != "simulate" && options.Command != "text" && options.Command != "replay")
        throw UsageError("unknown command \"" + options.Command + "\"");
    const bool simulate = options.Command == "simulate";
    // Kept apart from Input, since an empty argument also counts as the input and a second one
    // must still be refused.
    bool haveInput = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--echo") {
            options.Echo = true;
        } else if (argument == "--instant" && !simulate) {
            options.Instant = true;
        } else if (const auto found = ValueOptions().find(argument); found != ValueOptions().end()) {
            if (found->second.SimulateOnly && !simulate)
                throw UsageError(argument + " is an option of simulate only");
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a value");
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps the loop from reading it again: "--truth --echo" names a file "--echo". A
            // repeated option overwrites the earlier value.
            found->second.Set(options, arguments[++i]);
        } else if (!simulate && !haveInput && (argument == "-" || argument.rfind("--", 0) != 0)) {
            options.Input = argument;
            haveInput = true;
        } else {
            throw UsageError("unexpected argument \"" + argument + "\" for " + options.Command);
        }
    }
    if (!simulate && !haveInput)
        throw UsageError(options.Command + (options.Command == "text"
                                                ? " needs a FILE (or - for standard input)"
                                                : " needs a DATAFILE"));
    if (options.Command == "replay" && options.Input == "-")
        throw UsageError("replay needs a DATAFILE, not standard input");
    return options;
}
