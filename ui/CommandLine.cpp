// The program's --help and --version, and the refusal of arguments it does not know.
#include "ui/CommandLine.h"

#include "CaldrineVersion.h"

#include <algorithm>

namespace {

// The adjacent literals form one string, so each line needs its own line break. A new option has
// to be added here by hand, as nothing derives this text from the options handled.
constexpr const char* HelpText =
    "Usage: caldrine [OPTION]...\n"
    "  or:  caldrine --export-csv DATAFILE OUT\n"
    "  or:  caldrine --export-sounding DATAFILE OUT\n"
    "  or:  caldrine --summary DATAFILE\n"
    "Ground station for the Ulvane educational radiosonde: receives its Morse telemetry through a decoder\n"
    "program such as caldrine-cw, decodes the frames, computes the altitudes and records the flight in a\n"
    "data file; saved data files can be opened again for viewing.\n"
    "\n"
    "Start the decoder program first: caldrine connects to it once, at start-up.\n"
    "\n"
    "Without options caldrine opens its window. A saved data file can also be turned into other forms\n"
    "without a window:\n"
    "\n"
    "      --export-csv DATAFILE OUT       write the flight's rows with the derived values as CSV\n"
    "      --export-sounding DATAFILE OUT  write the flight as a sounding text list\n"
    "      --summary DATAFILE              print the flight's summary\n"
    "      --headless ...                  capture without windows (caldrine --headless --help)\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The standard options of the Qt toolkit, such as -platform NAME, are accepted as well.\n";

// The first argument is the program's name and is skipped; the minimum keeps the start within
// range when the list is empty. Names must match whole, so "--help=x" is not found.
bool HasArgument(const std::vector<std::string>& arguments, std::initializer_list<const char*> names) {
    return std::any_of(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(),
                       [&](const std::string& argument) {
                           return std::find(names.begin(), names.end(), argument) != names.end();
                       });
}

} // namespace

// A value is the exit status after printing, and no value means that the program should go on.
// Help is tested first and wins when both options are given.
std::optional<int> AnswerInformationOption(const std::vector<std::string>& arguments, std::ostream& out) {
    if (HasArgument(arguments, {"--help", "-h"})) {
        out << HelpText;
        return 0;
    }
    if (HasArgument(arguments, {"--version"})) {
        out << "caldrine " << CaldrineVersion << '\n';
        return 0;
    }
    return std::nullopt;
}

// Everything after the program's name counts as unknown, so arguments handled elsewhere must be
// removed before this call. With "caldrine a b" only "a" is named, and the result is 2.
std::optional<int> RejectLeftoverArguments(const std::vector<std::string>& arguments, std::ostream& err) {
    if (arguments.size() <= 1)
        return std::nullopt;
    err << "caldrine: unexpected argument '" << arguments[1]
        << "'\nTry 'caldrine --help' for more information.\n";
    return 2;
}
