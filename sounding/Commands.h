// The commands that turn a saved flight into files or a summary without opening a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

enum class TSoundingCommand { ExportCsv, ExportSounding, Summary };

// Runs the command on the operands: DATAFILE and, for the exports, OUT. Returns the exit status (0 done,
// 1 the file could not be loaded or written); messages go to err.
int RunSoundingCommand(TSoundingCommand command, const std::vector<std::string>& operands, std::ostream& out,
                       std::ostream& err);
