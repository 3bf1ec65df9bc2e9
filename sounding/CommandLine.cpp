// The export and summary commands: load, build the sounding, write or print.
#include "sounding/CommandLine.h"

#include <ostream>

#include "sounding/Export.h"
#include "sounding/FlightSounding.h"
#include "sounding/OutputGuard.h"

namespace {

enum class TCommand { ExportCsv, ExportSounding, Summary };

struct TCommandName {
    const char* Option;
    TCommand Command;
    // How many arguments must follow the option, the option itself not counted.
    std::size_t Operands;
};

constexpr TCommandName Commands[] = {
    {"--export-csv", TCommand::ExportCsv, 2},
    {"--export-sounding", TCommand::ExportSounding, 2},
    {"--summary", TCommand::Summary, 1},
};

constexpr const char* Usage = "Usage: caldrine --export-csv DATAFILE OUT\n"
                              "       caldrine --export-sounding DATAFILE OUT\n"
                              "       caldrine --summary DATAFILE\n";

// The operands are indexed without a check, so the caller must have matched their number to the
// command first.
int Run(TCommand command, const std::vector<std::string>& operands, std::ostream& out) {
    const std::string& dataFile = operands[0];
    // Only the exports have a second operand. The output name is checked before the flight is
    // loaded, so a refused one ends the command before any reading or writing.
    if (operands.size() > 1)
        if (const std::string refusal = OverwriteRefusal(operands[1], {dataFile}); !refusal.empty())
            throw EExportError(refusal + " Name another output file.");
    const TLoadedSounding loaded = LoadSoundingFile(dataFile);
    // An outcome other than Loaded is turned into an exception, so that load and write failures
    // share one way out to the caller.
    if (loaded.File.Outcome != TLoadOutcome::Loaded)
        throw EDataFileError(LoadOutcomeMessage(loaded.File.Outcome));
    switch (command) {
    case TCommand::ExportCsv:
        WriteFileSafely(operands[1], [&](std::ostream& file) { WriteSoundingCsv(file, loaded.Sounding); });
        break;
    case TCommand::ExportSounding:
        WriteFileSafely(operands[1], [&](std::ostream& file) {
            WriteSoundingTextList(
                file, loaded.Sounding,
                SoundingListTitle(dataFile, loaded.File.Config.GetModelName(), loaded.Sounding),
                loaded.File.LaunchElevation);
        });
        break;
    case TCommand::Summary:
        out << FlightSummaryText(loaded.Sounding.Summary());
        break;
    }
    return 0;
}

} // namespace

std::optional<int> RunSoundingCommand(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err) {
    // Nothing, here and after the loop, tells the caller that the arguments were not for these
    // commands, unlike a status of 0.
    if (arguments.empty())
        return std::nullopt;
    for (const TCommandName& name : Commands) {
        if (arguments[0] != name.Option)
            continue;
        // One more for the option itself: an export needs 3 arguments in all, the summary 2.
        if (arguments.size() != name.Operands + 1) {
            err << Usage;
            return 2;
        }
        try {
            // The braces build a new vector from the range after the option, so operand 0 is the
            // data file.
            return Run(name.Command, {arguments.begin() + 1, arguments.end()}, out);
        } catch (const EDataFileError& error) {
            err << error.what() << '\n';
        } catch (const EExportError& error) {
            err << error.what() << '\n';
        }
        // Reached after either message above; exceptions of unrelated types pass on to the caller.
        return 1;
    }
    return std::nullopt;
}
