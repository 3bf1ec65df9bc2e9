// The commands that turn a saved flight into files or a summary without opening a window.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// Runs the command the arguments (without the program name) ask for:
//   --export-csv DATAFILE OUT, --export-sounding DATAFILE OUT, --summary DATAFILE.
// Returns the exit status (0 done, 1 the file could not be loaded or written, 2 wrong usage),
// or nothing when the arguments name none of these commands. Messages go to err.
std::optional<int> RunSoundingCommand(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err);
