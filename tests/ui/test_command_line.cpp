// The program's --help and --version, answered before any window, and its refusal of stray arguments.
#include "CaldrineVersion.h"
#include "ui/CommandLine.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Checks the two functions that look at the command line, by their returned status and by the text
// they write to a stream passed in. A status means the program should end with it; no value means
// it should carry on. The information cases are table rows run through one parameterised test,
// while the leftover check is a plain test.
struct InformationCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::optional<int> Status;
    std::string OutputStart;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const InformationCase& c, std::ostream* os) {
    *os << c.Name;
}

class InformationOptionTest : public ::testing::TestWithParam<InformationCase> {};

TEST_P(InformationOptionTest, AnswersOnlyHelpAndVersion) {
    const InformationCase& c = GetParam();
    std::ostringstream out;
    EXPECT_EQ(AnswerInformationOption(c.Arguments, out), c.Status);
    // Nothing is written unless an option was answered.
    const std::string written = out.str();
    EXPECT_EQ(written.substr(0, c.OutputStart.size()), c.OutputStart);
    // Needed beside the prefix check, because an empty OutputStart matches any text. This is what
    // catches output written when no option was answered.
    EXPECT_EQ(written.empty(), c.OutputStart.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, InformationOptionTest,
    ::testing::Values(
        InformationCase{
            "Version", {"caldrine", "--version"}, 0, std::string("caldrine ") + CaldrineVersion + "\n"},
        InformationCase{"Help", {"caldrine", "--help"}, 0, "Usage: caldrine [OPTION]..."},
        InformationCase{
            "ShortHelpAfterAToolkitOption", {"caldrine", "-platform", "offscreen", "-h"}, 0, "Usage:"},
        InformationCase{"NoArguments", {"caldrine"}, std::nullopt, ""},
        InformationCase{"ToolkitOptionsOnly", {"caldrine", "-platform", "offscreen"}, std::nullopt, ""},
        InformationCase{"ProgramNameIsNotAnOption", {"--version"}, std::nullopt, ""}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(LeftoverArgumentsTest, RefusesAnyArgumentTheToolkitLeft) {
    std::ostringstream err;
    EXPECT_EQ(RejectLeftoverArguments({"caldrine"}, err), std::nullopt);
    EXPECT_EQ(err.str(), "");
    // The first argument is the program's own name and is passed over. The accepted call before
    // wrote nothing, so the stream holds this message alone.
    EXPECT_EQ(RejectLeftoverArguments({"caldrine", "flight.txt"}, err), 2);
    EXPECT_EQ(err.str(),
              "caldrine: unexpected argument 'flight.txt'\nTry 'caldrine --help' for more information.\n");
}

} // namespace
