// The command line of `caldrine`, read in one place: which command runs (the window, headless capture,
// an export, the summary or the printed report of a saved flight, help or the version) and with what.
#pragma once

#include "capture/Headless.h"
#include "report/FlightReport.h"
#include "sounding/Commands.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

enum class TCommand { Window, Help, Version, Headless, ExportCsv, ExportSounding, Summary, Report };

struct TCommandLine {
    TCommand Command = TCommand::Window;
    std::string HelpText;              // Help: the help of the command it was asked with
    std::vector<std::string> Operands; // the exports and the summary: DATAFILE [OUT]
    THeadlessOptions Headless;
    TReportRequest Report;
};

// A command line that names no runnable command; Usage is the help of the command it meant.
class ECommandLineError : public std::runtime_error {
public:
    ECommandLineError(const std::string& message, std::string usage)
        : std::runtime_error(message), Usage(std::move(usage)) {}
    std::string Usage;
};

// Reads the arguments (the program's name first). Arguments of the window are left to the toolkit,
// which takes its own (-platform NAME and the like); the window refuses what it leaves.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs every command that needs no window and gives its exit status; nothing for the window and for
// the report, which need the toolkit. A command line that cannot run is reported with its usage and
// gives 2.
std::optional<int> RunWithoutWindow(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err);

// The report a command line asks for, once RunWithoutWindow has let it through; nothing otherwise.
std::optional<TReportRequest> RequestedReport(const std::vector<std::string>& arguments);

// The arguments the toolkit left over (the program's name first): the window takes none, so any is
// reported with a hint and gives the exit status 2.
std::optional<int> RejectLeftoverArguments(const std::vector<std::string>& arguments, std::ostream& err);
