// File > Flight report...: the title block's dialog, remembered between reports, and the PDF it writes
// of the flight shown, read back with poppler's tools.
#include "support/MainWindowFixture.h"
#include "ui/report/FlightReportFile.h"
#include "ui/report/ReportDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

namespace {

// What a poppler tool prints about a file; the test fails when the tool cannot run.
QString Poppler(const QString& tool, const QStringList& arguments) {
    // The checks are EXPECT because a function that returns a value cannot use ASSERT. After a
    // failure it still returns whatever was printed, possibly nothing.
    QProcess process;
    process.start(tool, arguments);
    // Also false when the tool could not be started, so a missing program and one that takes over
    // a minute fail here alike.
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString() << " did not run";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class FlightReportTest : public MainWindowFixture {
protected:
    // Works on a copy in the test's own folder. The name flight.txt counts: the proposed report
    // name and the folder listing in the tests below both depend on it.
    void LoadFlight() {
        const QString saved = PathInFolder(QStringLiteral("flight.txt"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CALDRINE_SOUNDING_DATA "/flight.txt"), saved));
        Dialogs.SavedFileAnswers.push_back(saved);
        Main->LoadMenuItem->trigger();
        ASSERT_FALSE(Main->SavedFlight().Sounding.Points().empty());
    }

    // The menu action returns while the dialog is still open, so the test can fill it in and
    // accept it itself. The dialog is looked up among the main window's children, and null means
    // that none was opened.
    TReportDialog* OpenDialog() {
        Main->ReportMenuItem->trigger();
        return Main->findChild<TReportDialog*>();
    }
};

TEST_F(FlightReportTest, TitleBlockIsRememberedAndPrintedWithTheFlight) {
    LoadFlight();
    // Stored before the dialog is opened, since the dialog takes its first texts from here. The
    // date is left blank, so the one shown below must come from the flight.
    RememberReportTitle({"Hill Field", "", "Class 9b", ""});
    TReportDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // The place and class as last typed; the date is the flight's own.
    EXPECT_EQ(dialog->PlaceEdit->text(), QStringLiteral("Hill Field"));
    EXPECT_EQ(dialog->ClassEdit->text(), QStringLiteral("Class 9b"));
    EXPECT_EQ(dialog->DateEdit->text(), QStringLiteral("16 Dec 2026"));

    dialog->PlaceEdit->setText(QStringLiteral("Riverside school"));
    dialog->NotesEdit->setPlainText(QStringLiteral("Launched in light wind."));
    const QString out = PathInFolder(QStringLiteral("report.pdf"));
    // Queued before accept, which asks for the file name and writes the report before it returns.
    Dialogs.ExportFileAnswers.push_back(out);
    dialog->accept();

    // Built from the loaded file: flight.txt gives flight_report.pdf in the same folder.
    EXPECT_EQ(Dialogs.ProposedNames.last(), PathInFolder(QStringLiteral("flight_report.pdf")));
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    // The final "-" sends the text to standard output, where Poppler collects it.
    const QString text =
        Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out, QStringLiteral("-")});
    for (const char* expected : {"Flight report", "Riverside school", "Class 9b", "16 Dec 2026",
                                 "Launched in light wind.", "Tropopause", "Standard pressure levels"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    // Accepting stored the new place, and the class that was not retyped is kept with it.
    const TReportTitle remembered = RememberedReportTitle();
    EXPECT_EQ(remembered.Place, "Riverside school");
    EXPECT_EQ(remembered.ClassName, "Class 9b");
}

TEST_F(FlightReportTest, UnwritableFileIsNamedAndNothingIsLeft) {
    LoadFlight();
    // The folder "gone" is never created, so the report has nowhere to be written.
    const QString missing = PathInFolder(QStringLiteral("gone/report.pdf"));
    Dialogs.ExportFileAnswers.push_back(missing);
    TReportDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors.front().contains(missing)) << Dialogs.Errors.front().toStdString();

    // A name the finished file cannot take (a folder's): no report, and no half-written file beside it.
    const QString folder = PathInFolder(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Dialogs.ExportFileAnswers.push_back(folder);
    OpenDialog()->accept();
    // Errors is not cleared between the two attempts, so two means one more report for this one.
    EXPECT_EQ(Dialogs.Errors.size(), 2);
    // The listing is sorted by name. A leftover report or a newly made "gone" folder would add an
    // entry and fail the comparison.
    EXPECT_EQ(QDir(PathInFolder(QString())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{QStringLiteral("flight.txt"), QStringLiteral("reports")}));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// No flight is loaded, so the action ends in an information message, not an error, and no dialog
// is created.
TEST_F(FlightReportTest, NoRowsNoDialog) {
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_EQ(Dialogs.Informations, QStringList{QStringLiteral("There are no rows for a report.")});
}

} // namespace
