// `caldrine --headless`: capture at a launch site without windows, optionally sharing the page.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// True when the arguments ask for headless capture.
bool IsHeadlessCommand(int argc, char** argv);

// Runs capture until SIGINT or SIGTERM; the arguments are those after the program name. Prints the
// sharing address, one status line a minute and the end to out, faults to err. Returns the exit
// status: 0 after a clean stop, 1 when capture could not start or lines could not be written, 2 for
// bad arguments.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The text of --help for the headless command.
std::string HeadlessUsage();
