// The export and summary commands: load, build the sounding, write or print.
#include "sounding/Commands.h"

#include <ostream>

#include "sounding/Export.h"
#include "sounding/FlightSounding.h"
#include "sounding/OutputGuard.h"

namespace {

// Failures leave as exceptions and a return means success; the caller turns the two expected types
// into messages and a status.
int Run(TSoundingCommand command, const std::vector<std::string>& operands, std::ostream& out) {
    const std::string& dataFile = operands[0];
    // A summary has one operand and skips this. For an export the check comes before loading, so a
    // refused output name stops the command with no file written.
    if (operands.size() > 1)
        if (const std::string refusal = OverwriteRefusal(operands[1], {dataFile}); !refusal.empty())
            throw EExportError(refusal + " Name another output file.");
    const TLoadedSounding loaded = LoadSoundingFile(dataFile);
    if (loaded.File.Outcome != TLoadOutcome::Loaded)
        throw EDataFileError(LoadOutcomeMessage(loaded.File.Outcome));
    switch (command) {
    case TSoundingCommand::ExportCsv:
        WriteFileSafely(operands[1], [&](std::ostream& file) { WriteSoundingCsv(file, loaded.Sounding); });
        break;
    case TSoundingCommand::ExportSounding:
        // The title and launch elevation come from the loaded file, beside the sounding itself, so
        // loaded must live until the writing is done.
        WriteFileSafely(operands[1], [&](std::ostream& file) {
            WriteSoundingTextList(
                file, loaded.Sounding,
                SoundingListTitle(dataFile, loaded.File.Config.GetModelName(), loaded.Sounding),
                loaded.File.LaunchElevation);
        });
        break;
    case TSoundingCommand::Summary:
        out << FlightSummaryText(loaded.Sounding.Summary());
        break;
    }
    return 0;
}

} // namespace

int RunSoundingCommand(TSoundingCommand command, const std::vector<std::string>& operands, std::ostream& out,
                       std::ostream& err) {
    // Run reads operands[0], and operands[1] for an export, unchecked, so a wrong number must be
    // stopped here: the summary takes exactly 1 and the exports exactly 2.
    if (operands.size() != (command == TSoundingCommand::Summary ? 1u : 2u)) {
        err << "The command needs a data file"
            << (command == TSoundingCommand::Summary ? "" : " and an output file") << ".\n";
        return 2;
    }
    try {
        return Run(command, operands, out);
    } catch (const EDataFileError& error) {
        err << error.what() << '\n';
    } catch (const EExportError& error) {
        err << error.what() << '\n';
    }
    // Both handlers fall through to this status once their message is written.
    return 1;
}
