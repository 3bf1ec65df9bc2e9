// The program's command line: which command a line names, the help and usage each one answers with,
// and the options of headless capture.
#include "cli/CommandLine.h"
#include "CaldrineVersion.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Checks the command line without opening a window: a table of cases runs through RunWithoutWindow
// with string streams for standard output and error, and the tests after it call the parsing
// functions directly. In the table a status of 0 means the request was answered, 2 that the line
// was malformed, 1 that a well-formed command failed, and nullopt that the line is left to the
// window or the toolkit. An empty expected text demands that its stream stay silent.
struct AnswerCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* Name;
    // Starts with the program name, as argv does; the parser must not take that first entry for an
    // option.
    std::vector<std::string> Arguments;
    std::optional<int> Status;
    std::string OutputStart; // what standard output begins with
    std::string ErrorPart;   // a part of what standard error says
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.Name;
}

class CommandLineAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CommandLineAnswer, StatusAndTexts) {
    const AnswerCase& c = GetParam();
    std::ostringstream out, err;
    // Compares optionals, so nullopt matches only nullopt: a line meant for the window fails here
    // if it is answered with status 0.
    EXPECT_EQ(RunWithoutWindow(c.Arguments, out, err), c.Status);
    EXPECT_EQ(out.str().substr(0, c.OutputStart.size()), c.OutputStart);
    // An empty OutputStart matches any output in the prefix check above, so this is what makes it
    // mean no output at all.
    EXPECT_EQ(out.str().empty(), c.OutputStart.empty()) << out.str();
    // Searching for an empty string succeeds in any text, so the empty case needs its own
    // comparison.
    if (c.ErrorPart.empty())
        EXPECT_EQ(err.str(), "");
    else
        EXPECT_NE(err.str().find(c.ErrorPart), std::string::npos) << err.str();
}

// Only the beginnings of the usage texts, so the wording after them can change without touching
// the table. The same text is expected on standard output when help is asked for and on standard
// error after a mistake.
const std::string HeadlessUsageStart = "Usage: caldrine --headless --config STRING";
const std::string SoundingUsageStart = "Usage: caldrine --export-csv DATAFILE OUT";

// Some rows fix which rule wins. Help beats a missing value: "-h --headless --file" answers 0 with
// the headless usage although --file has nothing after it. A toolkit option does not hide a later
// -h. A complete --report line gives nullopt, while its help and its mistakes are answered here
// with 0 and 2. For a missing value the message comes first and the usage follows on the next
// line.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineAnswer,
    ::testing::Values(
        AnswerCase{"Window", {"caldrine"}, std::nullopt, "", ""},
        AnswerCase{
            "ToolkitOptionsGoToTheWindow", {"caldrine", "-platform", "offscreen"}, std::nullopt, "", ""},
        AnswerCase{"ProgramNameIsNotAnOption", {"--version"}, std::nullopt, "", ""},
        AnswerCase{
            "Version", {"caldrine", "--version"}, 0, std::string("caldrine ") + CaldrineVersion + "\n", ""},
        AnswerCase{"Help", {"caldrine", "--help"}, 0, "Usage: caldrine [OPTION]...", ""},
        AnswerCase{
            "ShortHelpAfterAToolkitOption", {"caldrine", "-platform", "offscreen", "-h"}, 0, "Usage:", ""},
        AnswerCase{"HeadlessHelp", {"caldrine", "--headless", "--help"}, 0, HeadlessUsageStart, ""},
        AnswerCase{
            "HelpBeforeHeadless", {"caldrine", "-h", "--headless", "--file"}, 0, HeadlessUsageStart, ""},
        AnswerCase{"ExportHelp", {"caldrine", "--export-csv", "--help"}, 0, SoundingUsageStart, ""},
        AnswerCase{"HeadlessVersion", {"caldrine", "--headless", "--version"}, 0, "caldrine ", ""},
        AnswerCase{"TwoCommands",
                   {"caldrine", "--summary", "f.txt", "--headless"},
                   2,
                   "",
                   "caldrine: --summary and --headless are separate commands"},
        AnswerCase{"HeadlessUnknownOption",
                   {"caldrine", "--headless", "--port", "80"},
                   2,
                   "",
                   "Unknown option --port"},
        AnswerCase{"HeadlessMissingValue",
                   {"caldrine", "--headless", "--config", "4BR:TPUVNNNF", "--file"},
                   2,
                   "",
                   "--file needs a value\n" + HeadlessUsageStart},
        AnswerCase{
            "HeadlessMissingOptions", {"caldrine", "--headless"}, 2, "", "--config, --elevation and --file"},
        AnswerCase{"HeadlessBadElevation",
                   {"caldrine", "--headless", "--elevation", "150m"},
                   2,
                   "",
                   "The launch elevation is not a number: 150m"},
        AnswerCase{"HeadlessBadPort", {"caldrine", "--headless", "--share", "70000"}, 2, "", "0 to 65535"},
        AnswerCase{
            "HeadlessBadSource", {"caldrine", "--headless", "--source", "radio"}, 2, "", "--source is"},
        AnswerCase{
            "HeadlessBadReceiver", {"caldrine", "--headless", "--receiver", "tv"}, 2, "", "--receiver is"},
        AnswerCase{
            "ExportWithoutOutput", {"caldrine", "--export-csv", "only-one"}, 2, "", SoundingUsageStart},
        AnswerCase{"SummaryWithoutFile", {"caldrine", "--summary"}, 2, "", "--summary takes a data file"},
        AnswerCase{
            "SummaryOfAMissingFile", {"caldrine", "--summary", "/no/such/flight.txt"}, 1, "", "flight.txt"},
        AnswerCase{
            "ReportIsLeftToTheToolkit", {"caldrine", "--report", "in.txt", "out.pdf"}, std::nullopt, "", ""},
        AnswerCase{
            "ReportHelp", {"caldrine", "--report", "--help"}, 0, "Usage: caldrine --report DATAFILE", ""},
        AnswerCase{"ReportWithoutOutput",
                   {"caldrine", "--report", "in.txt"},
                   2,
                   "",
                   "--report takes a data file and an output file\nUsage: caldrine --report"},
        AnswerCase{"ReportUnknownOption",
                   {"caldrine", "--report", "in.txt", "out.pdf", "--school", "Hill"},
                   2,
                   "",
                   "Unknown option --school"},
        AnswerCase{"ReportMissingValue",
                   {"caldrine", "--report", "in.txt", "out.pdf", "--class"},
                   2,
                   "",
                   "--class needs a value"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(CommandLine, HeadlessOptionsWhereverTheyStand) {
    // --config stands before --headless, so an option has to be accepted before the command is
    // known. The elevation begins with a minus sign and must still be read as the value of
    // --elevation, not as another option.
    const TCommandLine line = ParseCommandLine(
        {"caldrine", "--config", "4BR:TPUVNNNF", "--headless", "--elevation", "-12.5", "--file", "f.txt",
         "--share", "0", "--bind", "::", "--source", "replay:20", "--receiver", "practice"});
    // An assertion rather than an expectation, since the headless fields mean nothing if another
    // command was recognised.
    ASSERT_EQ(line.Command, TCommand::Headless);
    EXPECT_EQ(line.Headless.ConfigString, "4BR:TPUVNNNF");
    EXPECT_EQ(line.Headless.Elevation, -12.5);
    EXPECT_EQ(line.Headless.File, "f.txt");
    // Zero is a valid port here, the lowest of the 0 to 65535 that the table's error text names.
    EXPECT_EQ(line.Headless.SharePort, 0);
    EXPECT_EQ(line.Headless.BindAddress, "::");
    ASSERT_TRUE(line.Headless.SourceLabel);
    // Only the 20 of "replay:20" has to show up in the label; its wording is left open.
    EXPECT_NE(line.Headless.SourceLabel->find("20"), std::string::npos) << *line.Headless.SourceLabel;
    EXPECT_TRUE(line.Headless.Receiver.has_value());
}

TEST(CommandLine, OperandsOfTheCommandsOnSavedFlights) {
    const TCommandLine exportLine = ParseCommandLine({"caldrine", "in.txt", "--export-sounding", "out.txt"});
    EXPECT_EQ(exportLine.Command, TCommand::ExportSounding);
    // Operands keep their order on the line once the command is taken out, even with one on each
    // side of it. The outer parentheses stop the macro from splitting its arguments at the comma
    // inside the braces; the single operand below needs none.
    EXPECT_EQ(exportLine.Operands, (std::vector<std::string>{"in.txt", "out.txt"}));
    const TCommandLine summary = ParseCommandLine({"caldrine", "--summary", "in.txt"});
    EXPECT_EQ(summary.Command, TCommand::Summary);
    EXPECT_EQ(summary.Operands, std::vector<std::string>{"in.txt"});
}

TEST(CommandLine, ReportWithTheTitleBlockWhereverItStands) {
    // The two operands are what remains after each option has taken its value: in.txt, then
    // out.pdf. The empty string is a value too, so --notes must not swallow out.pdf in its place.
    const std::optional<TReportRequest> report =
        RequestedReport({"caldrine", "--place", "Hill Field", "in.txt", "--report", "--notes", "", "out.pdf",
                         "--class", "9b"});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->DataFile, "in.txt");
    EXPECT_EQ(report->Output, "out.pdf");
    EXPECT_EQ(report->Place, "Hill Field");
    EXPECT_EQ(report->ClassName, "9b");
    EXPECT_EQ(report->Notes, "");
    EXPECT_FALSE(report->Date) << "the flight's own date";
    // A line with another command gives no request at all, rather than one with empty fields.
    EXPECT_FALSE(RequestedReport({"caldrine", "--summary", "in.txt"}));
}

TEST(CommandLine, TheWindowRefusesWhatTheToolkitLeaves) {
    std::ostringstream err;
    // Must leave the stream empty, because the same stream is compared as a whole after the next
    // call.
    EXPECT_EQ(RejectLeftoverArguments({"caldrine"}, err), std::nullopt);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(RejectLeftoverArguments({"caldrine", "flight.txt"}, err), 2);
    EXPECT_EQ(err.str(),
              "caldrine: unexpected argument 'flight.txt'\nTry 'caldrine --help' for more information.\n");
}

} // namespace
