// The program's one command-line parser: the command, its options and operands, and every help text.
#include "cli/CommandLine.h"

#include "CaldrineVersion.h"
#include "web/FlightFeed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

// Printed on standard output for a bare --help, and also used as the usage text when two different
// commands are given at once, since neither command's own help would fit then. A new command needs
// its line here, its own help text and a row in CommandOptions.
constexpr const char* MainHelp =
    "Usage: caldrine [OPTION]...\n"
    "  or:  caldrine --headless --config STRING --elevation METRES --file PATH [OPTION]...\n"
    "  or:  caldrine --export-csv DATAFILE OUT\n"
    "  or:  caldrine --export-sounding DATAFILE OUT\n"
    "  or:  caldrine --summary DATAFILE\n"
    "  or:  caldrine --report DATAFILE OUT.pdf [--place TEXT] [--date TEXT] [--class TEXT] [--notes TEXT]\n"
    "Ground station for the Ulvane educational radiosonde: receives its Morse telemetry through a decoder\n"
    "program such as caldrine-cw, decodes the frames, computes the altitudes and records the flight in a\n"
    "data file; saved data files can be opened again for viewing.\n"
    "\n"
    "The window starts caldrine-cw as View > Receiver settings say (practice with a simulated sonde, a\n"
    "sound card, a recording or an SDR), or uses a decoder program that already runs.\n"
    "\n"
    "Without options caldrine opens its window. Without a window:\n"
    "\n"
    "      --headless ...                  capture a flight (caldrine --headless --help)\n"
    "      --export-csv DATAFILE OUT       write the flight's rows with the derived values as CSV\n"
    "      --export-sounding DATAFILE OUT  write the flight as a sounding text list\n"
    "      --summary DATAFILE              print the flight's summary\n"
    "      --report DATAFILE OUT.pdf       write the flight's printable report (caldrine --report --help)\n"
    "\n"
    "  -h, --help     display this help (or a command's, after it) and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The standard options of the Qt toolkit, such as -platform NAME, are accepted by the window.\n";

constexpr const char* HeadlessHelp =
    "Usage: caldrine --headless --config STRING --elevation METRES --file PATH [--share PORT]\n"
    "                [--bind ADDRESS] [--source KIND[:SPEEDUP]] [--receiver SOURCE]\n"
    "Captures a flight without windows until SIGINT or SIGTERM. --share serves the live page\n"
    "(port 0 picks a free one) on every IPv4 interface, on every interface with --bind ::, or on\n"
    "the IPv4 or IPv6 address --bind names. --source (receiver, simulated or replay, e.g.\n"
    "simulated:20) tells the page's viewers where the frames come from; without it they learn it\n"
    "from --receiver, which starts the decoder and starts it again when it dies: practice,\n"
    "audio[:DEVICE], wav:FILE or external, @HZ for a tone; or an SDR dongle:\n"
    "sdr:FREQ[;gain=DB][;ppm=PPM][;device=ARGS|;rtl-tcp=HOST:PORT].\n";

// Shared by both exports and the summary, so asking for help on one of the three shows the usage
// of all of them. It is also the usage printed when their operand count is wrong.
constexpr const char* SoundingHelp =
    "Usage: caldrine --export-csv DATAFILE OUT\n"
    "       caldrine --export-sounding DATAFILE OUT\n"
    "       caldrine --summary DATAFILE\n"
    "Writes a saved flight as CSV or as a sounding text list, or prints its\n"
    "summary; a data file is never written over.\n";

constexpr const char* ReportHelp =
    "Usage: caldrine --report DATAFILE OUT.pdf [--place TEXT] [--date TEXT] [--class TEXT]\n"
    "                [--notes TEXT]\n"
    "Writes the flight's report as a PDF on A4 or Letter paper, as the locale measures: the title\n"
    "block, the summary, the charts, the skew-T, the standard-levels table and room for notes. The\n"
    "place and the class are those File > Flight report... last remembered unless given here; the\n"
    "date is the flight's unless given. A data file is never written over.\n";

// Ties a command's spelling to its enumerator and help text. Operands is the exact number of
// arguments that must remain once the option itself is taken out. The exports and the summary are
// checked against it, while ParseHeadless and ParseReport apply their own rules, so a change to
// what those two accept belongs in them.
struct TCommandOption {
    const char* Option;
    TCommand Command;
    std::size_t Operands;
    const char* Help;
};

// The single list of command spellings. ChosenCommand compares the addresses of these rows, so a
// command must keep exactly one row.
constexpr TCommandOption CommandOptions[] = {
    {"--headless", TCommand::Headless, 0, HeadlessHelp},
    {"--export-csv", TCommand::ExportCsv, 2, SoundingHelp},
    {"--export-sounding", TCommand::ExportSounding, 2, SoundingHelp},
    {"--summary", TCommand::Summary, 1, SoundingHelp},
    {"--report", TCommand::Report, 2, ReportHelp},
};

// Compares the whole argument, so "--summary" matches but "--summary=x" does not. The result
// points into the static table and stays valid for the whole run.
const TCommandOption* CommandOption(const std::string& argument) {
    const auto* found = std::find_if(std::begin(CommandOptions), std::end(CommandOptions),
                                     [&](const TCommandOption& option) { return argument == option.Option; });
    return found == std::end(CommandOptions) ? nullptr : found;
}

// The one command the arguments name, or nothing for the window.
const TCommandOption* ChosenCommand(const std::vector<std::string>& args) {
    const TCommandOption* chosen = nullptr;
    for (const std::string& argument : args) {
        const TCommandOption* option = CommandOption(argument);
        // The same command given twice is accepted, because both lookups give the same row's
        // address. Arguments that name no command are passed over here and judged later by the
        // command's own parser.
        if (option == nullptr || option == chosen)
            continue;
        if (chosen != nullptr)
            throw ECommandLineError(std::string(chosen->Option) + " and " + option->Option +
                                        " are separate commands; give one of them",
                                    MainHelp);
        chosen = option;
    }
    return chosen;
}

// Looks at every argument wherever it stands, which is why --help works both before and after a
// command.
bool HasAny(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& argument) {
        return std::find(names.begin(), names.end(), argument) != names.end();
    });
}

// Reads a number with a decimal point whatever the locale, because from_chars ignores locale
// settings. Leading blanks and a plus sign are refused, while an exponent is accepted, so "1e2"
// gives 100. The name in `what` opens the error message.
double ParseNumber(const std::string& text, const std::string& what) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, or "12m" would pass as 12. from_chars also
    // understands "inf" and "nan", which the last test turns away; callers can then compare the
    // value without handling NaN.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        throw ECommandLineError(what + " is not a number: " + text, HeadlessHelp);
    return value;
}

// "receiver", "simulated" or "replay", each with ":SPEEDUP" when sped up: the page's source label.
std::string ParseSource(const std::string& text) {
    // With "simulated:20" the colon is at index 9, so the kind is "simulated" and the speed-up 20.
    // Without a colon, find gives npos, substr takes the whole text and the speed-up is 1. A colon
    // with nothing after it fails in ParseNumber, because an empty text is not a number.
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const double speedup =
        colon == std::string::npos ? 1.0 : ParseNumber(text.substr(colon + 1), "The speed-up");
    // The speed-up is judged before the kind, so a text with both parts wrong is reported for its
    // speed-up.
    if (speedup < 1.0)
        throw ECommandLineError("The speed-up must be 1 or more: " + text, HeadlessHelp);
    if (kind == "receiver")
        return SourceLabel(TFrameSource::Receiver, speedup);
    if (kind == "simulated")
        return SourceLabel(TFrameSource::Simulator, speedup);
    if (kind == "replay")
        return SourceLabel(TFrameSource::Replay, speedup);
    throw ECommandLineError("--source is receiver, simulated or replay, with :SPEEDUP when sped up: " + text,
                            HeadlessHelp);
}

// Reads the port as a double first, so that fractions and values too large for a port are caught
// before the cast. "80.5" fails because its floor is 80, and "70000" fails the range test. 0 is
// allowed and asks for a free port.
int ParsePort(const std::string& text) {
    const double port = ParseNumber(text, "The port");
    if (port < 0 || port > 65535 || port != std::floor(port))
        throw ECommandLineError("The port must be a whole number from 0 to 65535: " + text, HeadlessHelp);
    return static_cast<int>(port);
}

// Turns the empty result of ParseReceiverSource into a command-line error that spells out the
// accepted forms, so a mistyped source stops the program before any capture starts.
ReceiverSettings ParseReceiver(const std::string& text) {
    const std::optional<ReceiverSettings> receiver = ParseReceiverSource(text);
    if (!receiver)
        throw ECommandLineError(
            "--receiver is practice, audio, audio:DEVICE, wav:FILE or external, with @HZ for the tone, or "
            "sdr:FREQ[;gain=DB][;ppm=PPM][;device=ARGS|;rtl-tcp=HOST:PORT]: " +
                text,
            HeadlessHelp);
    return *receiver;
}

// Stores one value, converting it where the field is not text. A name outside this chain changes
// nothing; ParseHeadless screens names against its WithValue list first, so a new option must be
// added in both places. An option given twice keeps its last value.
void SetHeadlessOption(THeadlessOptions& options, const std::string& name, const std::string& value) {
    if (name == "--config")
        options.ConfigString = value;
    else if (name == "--elevation")
        options.Elevation = ParseNumber(value, "The launch elevation");
    else if (name == "--file")
        options.File = value;
    else if (name == "--share")
        options.SharePort = ParsePort(value);
    else if (name == "--bind")
        options.BindAddress = value;
    else if (name == "--source")
        options.SourceLabel = ParseSource(value);
    else if (name == "--receiver")
        options.Receiver = ParseReceiver(value);
}

THeadlessOptions ParseHeadless(const std::vector<std::string>& args) {
    static constexpr const char* WithValue[] = {"--config", "--file",   "--elevation", "--share",
                                                "--bind",   "--source", "--receiver"};
    THeadlessOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // The command's own name may stand anywhere between the options, not just first.
        if (name == "--headless")
            continue;
        if (std::find(std::begin(WithValue), std::end(WithValue), name) == std::end(WithValue))
            throw ECommandLineError("Unknown option " + name, HeadlessHelp);
        if (i + 1 >= args.size())
            throw ECommandLineError(name + " needs a value", HeadlessHelp);
        // Stepping the index here consumes the value, so the loop does not read it as an option
        // name. In "--bind ::" the "::" goes to SetHeadlessOption and the next round starts after
        // it.
        SetHeadlessOption(options, name, args[++i]);
    }
    // NaN stands for an elevation that was not given. ParseNumber never returns NaN, so a given
    // elevation cannot be mistaken for a missing one, and 0 is a valid launch height. An empty
    // --config or --file counts as missing.
    if (options.ConfigString.empty() || std::isnan(options.Elevation) || options.File.empty())
        throw ECommandLineError("--config, --elevation and --file are all needed", HeadlessHelp);
    return options;
}

// Options and operands may be mixed in any order; only the order of the two operands matters. A
// text option that is given sets its optional even when the value is empty, which keeps "given as
// empty" apart from "not given".
TReportRequest ParseReport(const std::vector<std::string>& args) {
    TReportRequest request;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument == "--report")
            continue;
        // Points at the request field this option fills, or is null when the argument is no text
        // option. The value is then stored through the pointer in one place for all four.
        std::optional<std::string>* field = argument == "--place"   ? &request.Place
                                            : argument == "--date"  ? &request.Date
                                            : argument == "--class" ? &request.ClassName
                                            : argument == "--notes" ? &request.Notes
                                                                    : nullptr;
        // Just the double dash marks an unknown option. An argument with a single dash is taken as
        // an operand, and so counts towards the two file names.
        if (field == nullptr && argument.starts_with("--"))
            throw ECommandLineError("Unknown option " + argument, ReportHelp);
        if (field == nullptr) {
            operands.push_back(argument);
            continue;
        }
        if (i + 1 >= args.size())
            throw ECommandLineError(argument + " needs a value", ReportHelp);
        *field = args[++i];
    }
    // Checked after the loop, because operands may follow the text options. With exactly two
    // present, the indexing below stays in range.
    if (operands.size() != 2)
        throw ECommandLineError("--report takes a data file and an output file", ReportHelp);
    request.DataFile = operands[0];
    request.Output = operands[1];
    return request;
}

// Drops each occurrence of the command's option and keeps the rest in order, so "--export-csv
// flight.dat out.csv" gives the data file first and the output second. The count must match
// exactly, so whoever runs the command can rely on the operands being there.
std::vector<std::string> Operands(const std::vector<std::string>& args, const TCommandOption& command) {
    std::vector<std::string> operands;
    std::copy_if(args.begin(), args.end(), std::back_inserter(operands),
                 [&](const std::string& argument) { return argument != command.Option; });
    if (operands.size() != command.Operands)
        throw ECommandLineError(std::string(command.Option) + (command.Operands == 1
                                                                   ? " takes a data file"
                                                                   : " takes a data file and an output file"),
                                SoundingHelp);
    return operands;
}

// Maps the commands that RunWithoutWindow leaves to its default branch. Summary is the fallback
// here, so a new sounding command needs its own case or it would run as a summary.
TSoundingCommand SoundingCommand(TCommand command) {
    switch (command) {
    case TCommand::ExportCsv:
        return TSoundingCommand::ExportCsv;
    case TCommand::ExportSounding:
        return TSoundingCommand::ExportSounding;
    default:
        return TSoundingCommand::Summary;
    }
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // Everything after the program's name.
    const std::vector<std::string> args(arguments.empty() ? arguments.end() : std::next(arguments.begin()),
                                        arguments.end());
    // Runs before the help test, since help depends on the command named. Two different commands
    // are therefore an error even when --help is present.
    const TCommandOption* command = ChosenCommand(args);
    TCommandLine line;
    // Help and version come before the command's own parser, so "--report --help" prints the
    // report's help instead of complaining about missing files. Help wins when both are given.
    if (HasAny(args, {"--help", "-h"})) {
        line.Command = TCommand::Help;
        line.HelpText = command != nullptr ? command->Help : MainHelp;
    } else if (HasAny(args, {"--version"})) {
        line.Command = TCommand::Version;
    } else if (command == nullptr) {
        // The arguments are not checked here, because the toolkit has yet to take its own.
        // RejectLeftoverArguments deals with what remains afterwards.
        line.Command = TCommand::Window;
    } else if (command->Command == TCommand::Headless) {
        line.Command = TCommand::Headless;
        line.Headless = ParseHeadless(args);
    } else if (command->Command == TCommand::Report) {
        line.Command = TCommand::Report;
        line.Report = ParseReport(args);
    } else {
        line.Command = command->Command;
        line.Operands = Operands(args, *command);
    }
    return line;
}

std::optional<int> RunWithoutWindow(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err) {
    TCommandLine line;
    try {
        line = ParseCommandLine(arguments);
    } catch (const ECommandLineError& error) {
        // The message goes to the error stream together with the usage of the command that failed.
        // Just command-line errors are caught here; other exceptions pass to the caller.
        err << "caldrine: " << error.what() << '\n' << error.Usage;
        return 2;
    }
    switch (line.Command) {
    case TCommand::Window:
    case TCommand::Report:
        // No value tells the caller to go on and start the toolkit, while any number, 0 included,
        // is a finished run's exit status.
        return std::nullopt;
    case TCommand::Help:
        out << line.HelpText;
        return 0;
    case TCommand::Version:
        out << "caldrine " << CaldrineVersion << '\n';
        return 0;
    case TCommand::Headless:
        return RunHeadless(line.Headless, out, err);
    default:
        return RunSoundingCommand(SoundingCommand(line.Command), line.Operands, out, err);
    }
}

// Parses the arguments a second time and does not catch ECommandLineError. Call it after
// RunWithoutWindow has accepted the same arguments, so that the error has already been reported
// there.
std::optional<TReportRequest> RequestedReport(const std::vector<std::string>& arguments) {
    const TCommandLine line = ParseCommandLine(arguments);
    return line.Command == TCommand::Report ? std::optional(line.Report) : std::nullopt;
}

std::optional<int> RejectLeftoverArguments(const std::vector<std::string>& arguments, std::ostream& err) {
    // The first entry is the program's name, so a list of one, or an empty one, has nothing left
    // over. Otherwise the first leftover alone is named.
    if (arguments.size() <= 1)
        return std::nullopt;
    err << "caldrine: unexpected argument '" << arguments[1]
        << "'\nTry 'caldrine --help' for more information.\n";
    return 2;
}
