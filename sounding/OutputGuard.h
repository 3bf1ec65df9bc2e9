// Which files an export, a chart or a new data file may be written over: never a flight's data file.
#pragma once

#include <string>
#include <vector>

// Why writing target would destroy a flight: it is one of flightFiles (the data file being captured,
// the one shown), whatever name or link reaches it, or it begins like a data file. Empty when target
// may be written (also when it does not exist yet).
std::string OverwriteRefusal(const std::string& target, const std::vector<std::string>& flightFiles);
