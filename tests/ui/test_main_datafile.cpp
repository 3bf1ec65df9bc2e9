// Loading saved data files onto the Saved Data page, and appending that fails and recovers.
#include "support/MainWindowFixture.h"

#include "codec/CommonUtilities.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>

using DataFileTest = MainWindowFixture;

namespace {

// Puts a slash on each side, as frames arrive. Two joined calls give "/a//b/", two frames in one
// tick.
std::string Frame(const std::string& text) {
    return "/" + text + "/";
}

// Writes the bytes as given, so CRLF endings and deliberately broken headings reach the loader
// unchanged. The file is closed on return.
void WriteFile(const QString& path, const std::string& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.data(), static_cast<qint64>(content.size()));
}

// A saved file under 4BR:TPUVNNNF with two data lines, launched at 120 m.
const std::string SavedFile =
    "Ulvane data\t4B\r\n"
    "Configuration\t4BR:TPUVNNNF\r\n"
    "Launch Elevation (m):\t120\r\n"
    "Raw Time\tTime\tT\tP\tU\tV\tF\r\n"
    "39784.5\t12:00:00\t-15.484\t1138.669\t39.594\t0.977\t8000\t1A23FF1900C81F40\r\n"
    "39784.6\t12:00:01\t-15.484\t1000.000\t39.594\t0.977\t8000\t1A23E01900C81F40\r\n";

} // namespace

TEST_F(DataFileTest, LoadedFileFillsTheSavedDataPage) {
    const QString path = PathInFolder(QStringLiteral("saved.txt"));
    WriteFile(path, SavedFile);
    Dialogs.SavedFileAnswers.push_back(path);

    Main->LoadMenuItem->trigger();

    EXPECT_EQ(Main->PageControl1->currentWidget(), Main->SavedDataSheet);
    TStringGrid& grid = *Main->SavedDataGrid;
    // The heading row and two data rows: the saved page has no spare row, unlike the live grid.
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(RowTexts(grid, 0).front(), "Time");
    EXPECT_EQ(RowTexts(grid, 0).back(), "Altitude (m)");
    // Cell takes the column first, then the row. Only the start is compared, so the cell may hold
    // more than the clock time.
    EXPECT_EQ(grid.Cell(0, 1).rfind("12:00:00", 0), 0u) << grid.Cell(0, 1);
    // The first row sits at the launch elevation from the heading, 120 m. The second has a lower
    // pressure, 1000.000 against 1138.669, so it must come out higher.
    EXPECT_EQ(RowTexts(grid, 1).back(), "120.0");
    EXPECT_GT(std::stod(RowTexts(grid, 2).back()), 120.0);
    // The capture is not touched.
    EXPECT_EQ(Main->CurrentDataGrid->ColCount(), 2);
    // A default-constructed result stands for a configuration nobody has set: the loaded file's
    // 4BR:TPUVNNNF must not reach the capture.
    EXPECT_EQ(Main->FlightConfig().GetConfigString(), TUlvaneResult().GetConfigString());
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

TEST_F(DataFileTest, FileWithOnlyItsHeaderShowsTheHeaderRow) {
    const QString path = PathInFolder(QStringLiteral("empty-flight.txt"));
    // Cuts at the first data line, since its raw time is the first place where this text occurs.
    // The four heading lines remain.
    WriteFile(path, SavedFile.substr(0, SavedFile.find("39784.5")));
    Dialogs.SavedFileAnswers.push_back(path);
    Main->LoadMenuItem->trigger();
    EXPECT_EQ(Main->PageControl1->currentWidget(), Main->SavedDataSheet);
    EXPECT_EQ(Main->SavedDataGrid->RowCount(), 1);
    // The columns follow from the configuration in the heading, so they are there even without
    // data.
    EXPECT_EQ(Main->SavedDataGrid->ColCount(), 7);
}

// A good file is loaded first so that there are rows to lose, and the other page is brought
// forward so that an unwanted switch to Saved Data would show.
TEST_F(DataFileTest, CorruptFilesAreRefusedAndThePageKeepsItsRows) {
    const QString good = PathInFolder(QStringLiteral("good.txt"));
    WriteFile(good, SavedFile);
    Dialogs.SavedFileAnswers.push_back(good);
    Main->LoadMenuItem->trigger();
    Main->PageControl1->setCurrentWidget(Main->FlightControlSheet);
    const std::vector<std::string> shown = RowTexts(*Main->SavedDataGrid, 2);

    struct Row {
        std::string Name, Content;
        QString Message;
    };
    // Each content has four lines, with "h" in place of the column names, so it gets past the
    // length problem tested in TooShortFileReachesTheErrorReport and fails on the one field named.
    const std::vector<Row> rows = {
        {"no configuration field", "Ulvane data\r\nConfiguration\r\nLaunch Elevation (m):\t120\r\nh\r\n",
         QStringLiteral("Corrupt file!  Cannot read the Ulvane configuration.")},
        {"bad configuration", "Ulvane data\r\nConfiguration\t9ZQ\r\nLaunch Elevation (m):\t120\r\nh\r\n",
         QStringLiteral("Corrupt file!  Cannot read the Ulvane configuration.")},
        {"elevation not a number",
         "Ulvane data\r\nConfiguration\t4BR:TPUVNNNF\r\nLaunch Elevation (m):\thigh\r\nh\r\n",
         QStringLiteral("Corrupt file!  Cannot read the launch elevation.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString path = PathInFolder(QString::fromStdString(row.Name) + QStringLiteral(".txt"));
        WriteFile(path, row.Content);
        // Cleared for each case because the list is compared whole, so a second message for the
        // same file would fail too.
        Dialogs.Errors.clear();
        Dialogs.SavedFileAnswers.push_back(path);
        Main->LoadMenuItem->trigger();
        EXPECT_EQ(Dialogs.Errors, QStringList{row.Message});
        EXPECT_EQ(Main->PageControl1->currentWidget(), Main->FlightControlSheet);
        EXPECT_EQ(Main->SavedDataGrid->RowCount(), 3);
        EXPECT_EQ(RowTexts(*Main->SavedDataGrid, 2), shown);
    }
}

TEST_F(DataFileTest, TooShortFileReachesTheErrorReport) {
    const QString path = PathInFolder(QStringLiteral("short.txt"));
    WriteFile(path, "Ulvane data\r\n");
    Dialogs.SavedFileAnswers.push_back(path);
    // Calls the handler directly through RunAsEvent instead of triggering the menu item. The
    // wording of the report is left open; it just must not be empty.
    RunAsEvent(Main, [&] { Main->LoadMenuItemClick(); });
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_FALSE(Dialogs.Errors.first().isEmpty());
    EXPECT_EQ(Main->PageControl1->currentWidget(), Main->FlightControlSheet);
}

// No answer is queued, which the scripted dialog treats as a cancel. Two rows is the size of the
// saved grid before anything is loaded.
TEST_F(DataFileTest, CancelledOpenDialogChangesNothing) {
    Main->LoadMenuItem->trigger();
    EXPECT_EQ(Main->PageControl1->currentWidget(), Main->FlightControlSheet);
    EXPECT_EQ(Main->SavedDataGrid->RowCount(), 2);
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

TEST_F(DataFileTest, LoadingDuringCaptureLeavesTheCaptureAlone) {
    const QString flight = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), flight);
    Tick(Frame(DataFrame));
    const QString saved = PathInFolder(QStringLiteral("saved.txt"));
    WriteFile(saved, SavedFile);
    Dialogs.SavedFileAnswers.push_back(saved);

    Main->LoadMenuItem->trigger();
    Tick(Frame(DataFrame));

    EXPECT_EQ(Main->State(), asRunning);
    // The live grid has one row more than its heading and data: 1 + 2 frames + 1 = 4. The file has
    // four heading lines and two rows, hence six.
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 4);
    EXPECT_EQ(FileLines(flight).size(), 6u);
    EXPECT_EQ(Main->SavedDataGrid->RowCount(), 3);
}

TEST(DataFileWithoutDecoder, LoadingStillWorks) {
    ScriptedDialogs dialogs;
    // Declared before the forms, so the replacement is in place when the main window is built and
    // is removed only after the window is gone.
    TScopedReceiverFactory factory(TScopedReceiverFactory::Missing());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.txt"));
    WriteFile(path, SavedFile);
    TForms forms;
    forms.Main->show();
    dialogs.SavedFileAnswers.push_back(path);
    forms.Main->LoadMenuItem->trigger();
    EXPECT_EQ(forms.Main->SavedDataGrid->RowCount(), 3);
    EXPECT_EQ(forms.Main->PageControl1->currentWidget(), forms.Main->SavedDataSheet);
}

TEST_F(DataFileTest, AppendFailureIsReportedOnceRowsStayAndRecoveryWritesEverything) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);
    Tick(Frame(DataFrame));
    // Despite its name, this holds the four heading lines and the first data row, five in all.
    const std::vector<std::string> header = FileLines(file);
    ASSERT_EQ(header.size(), 5u);

    // Moving the file makes the append fail while keeping what was written. The test relies on the
    // writer looking the file up by name and not creating a new one in its place.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    Tick(Frame(LowerPressureFrame));
    Tick(Frame(DataFrame) + Frame(DataFrame));
    // Two ticks in a row fail to write, but the user hears of it once.
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors.first().contains(QStringLiteral("flight.txt")))
        << Dialogs.Errors.first().toStdString();
    // Four frames were received, and all are shown although three could not be written: 1 heading
    // + 4 rows + 1 spare = 6.
    EXPECT_EQ(Main->CurrentDataGrid->RowCount(), 6);
    // One frame from the first failed tick and two from the second.
    EXPECT_EQ(Main->DataWriter().WaitingCount(), 3u);

    // The file comes back while capture is stopped: the next tick writes what waited, in order.
    Dialogs.ConfirmAnswers = {true};
    Main->StopButton->click();
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    // A tick with no characters: the writing of waiting lines depends neither on new data nor on a
    // running capture.
    Tick("");
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    // Recovery is announced as information, so the error count stays at one.
    ASSERT_EQ(Dialogs.Informations.size(), 1);
    EXPECT_EQ(Main->DataWriter().WaitingCount(), 0u);
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 8u);
    // Grid row 1 is lines[4], just after the four heading lines. Field 0 is the raw time, so field
    // 1 is the clock time shown in grid column 0.
    for (int row = 1; row <= 4; ++row) {
        const std::vector<std::string> fields = SplitString("\t", lines[static_cast<std::size_t>(3 + row)]);
        EXPECT_EQ(fields[1], Main->CurrentDataGrid->Cell(0, row)) << row;
    }
    // Clock times can be equal within one second and so do not prove the order. The second frame
    // is the only one with lower pressure, so finding it at the end of lines[5] does.
    EXPECT_EQ(SplitString("\t", lines[5]).back(), LowerPressureFrame);
}

TEST_F(DataFileTest, QuittingWithUnwrittenFramesAsksFirst) {
    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);
    // With the file gone, both frames of the next tick stay waiting, which is the count the
    // question must give.
    ASSERT_TRUE(QFile::remove(file));
    Tick(Frame(DataFrame) + Frame(DataFrame));
    // The first question is accepted so that the second, about the unwritten frames, is reached.
    // Refusing that one keeps the window open.
    Dialogs.ConfirmAnswers = {true, false};

    // QWidget::close returns false when the window refuses the close event.
    EXPECT_FALSE(Main->close());

    ASSERT_EQ(Dialogs.Confirmations.size(), 2);
    EXPECT_TRUE(Dialogs.Confirmations[1].contains(QStringLiteral("2 data frames")))
        << Dialogs.Confirmations[1].toStdString();
    EXPECT_TRUE(Dialogs.Confirmations[1].contains(QStringLiteral("flight.txt")));
    EXPECT_TRUE(Main->isVisible());
}
