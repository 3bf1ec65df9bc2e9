// The program's few command-line options: --help and --version, answered before any window exists.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Answers --help or --version among the arguments (the program's name first) and gives the exit status;
// nothing for any other command line, which then goes to the toolkit.
std::optional<int> AnswerInformationOption(const std::vector<std::string>& arguments, std::ostream& out);

// The arguments the toolkit left over (the program's name first): the program takes none, so any is
// reported with a hint and gives the exit status 2.
std::optional<int> RejectLeftoverArguments(const std::vector<std::string>& arguments, std::ostream& err);
