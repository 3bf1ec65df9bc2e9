// A simulated flight through the whole program: the decoder program, the exchange library, the windows
// and the data file.
#include "support/FakeDecoder.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"

#include "codec/CommonUtilities.h"
#include "ui/FormAutoConfigure.h"
#include "ui/GlyphButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using TTexts = std::vector<std::string>;

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        SocketPath = Folder.filePath(QStringLiteral("decoder.sock"));
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/caldrine-cw");
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the decoder program caldrine-cw first";
        Decoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Decoder.start(program,
                      {QStringLiteral("simulate"), QStringLiteral("--speedup"), QStringLiteral("60"),
                       QStringLiteral("--ground"), QStringLiteral("600"), QStringLiteral("--rebroadcast"),
                       QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("7"),
                       QStringLiteral("--socket"), SocketPath});
        ASSERT_TRUE(Decoder.waitForStarted(10000));
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(SocketPath) && !deadline.hasExpired())
            QTest::qWait(20);
        ASSERT_TRUE(QFileInfo::exists(SocketPath)) << "the decoder program did not open its socket";
        // The exchange library's own setting; the program itself reads no environment.
        qputenv("DXSOFTEX_SOCKET", QFile::encodeName(SocketPath));
    }

    void TearDown() override {
        qunsetenv("DXSOFTEX_SOCKET");
        Decoder.kill();
        Decoder.waitForFinished(5000);
    }

    // Runs telemetry ticks a tenth of a second apart (the windows' other timers keep running) until
    // done() holds or the time is up.
    bool TickUntil(TMainForm& main, const std::function<bool()>& done, int seconds) {
        const QDeadlineTimer deadline(seconds * 1000);
        while (!done() && !deadline.hasExpired()) {
            QTest::qWait(100);
            main.TelemetryTimerTimer();
        }
        return done();
    }

    static std::vector<TTexts> GridRows(const TStringGrid& grid, int last) {
        std::vector<TTexts> rows;
        for (int row = 1; row <= last; ++row) {
            TTexts texts;
            for (int col = 0; col < grid.ColCount(); ++col)
                texts.push_back(grid.Cell(col, row));
            rows.push_back(texts);
        }
        return rows;
    }

    // Every data line matches its grid row: the raw time and the frame text are the file's alone, the
    // altitude the grid's alone.
    static void ExpectFileHoldsRows(const std::vector<std::string>& lines, const std::vector<TTexts>& rows) {
        ASSERT_EQ(lines.size(), rows.size() + 4);
        EXPECT_EQ(lines[0].rfind("Ulvane data\t", 0), 0u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TTexts fields = SplitString("\t", lines[i + 4]);
            ASSERT_EQ(fields.size(), rows[i].size() + 1) << "line " << i + 5;
            EXPECT_EQ(TTexts(fields.begin() + 1, fields.end() - 1),
                      TTexts(rows[i].begin(), rows[i].end() - 1))
                << "line " << i + 5;
        }
    }

    QTemporaryDir Folder;
    QString SocketPath;
    QProcess Decoder;
    ScriptedDialogs Dialogs;
};

} // namespace

TEST_F(EndToEndTest, SimulatedFlightIsCapturedStoredAndLoadedAgain) {
    TForms forms;
    TMainForm& main = *forms.Main;
    main.show();
    ASSERT_TRUE(main.CwGetAvailable()) << Dialogs.Informations.join(QLatin1Char('\n')).toStdString();
    main.TelemetryTimer->stop();

    // Run, Automatic: detection succeeds on the sonde's repeated broadcasts.
    main.RunButton->click();
    forms.ConfigureFlight->AutomaticButton->click();
    ASSERT_TRUE(TickUntil(
        main, [&] { return forms.AutoConfigure->OkButton->isEnabled(); }, 60))
        << forms.AutoConfigure->StatusLabel->text().toStdString();
    forms.AutoConfigure->OkButton->click();
    EXPECT_EQ(forms.ConfigureFlight->Config.GetConfigString(), "4BR:_T_P_UVNNNF");

    // OK with an elevation and a file: capture starts.
    const QString file = Folder.filePath(QStringLiteral("flight.txt"));
    Dialogs.NewFileAnswers.push_back(file);
    forms.ConfigureFlight->ElevationEdit->setText(QStringLiteral("150"));
    forms.ConfigureFlight->OkButton->click();
    ASSERT_EQ(main.State(), asRunning);

    TStringGrid& grid = *main.CurrentDataGrid;
    ASSERT_TRUE(TickUntil(
        main, [&] { return grid.RowCount() >= 2 + 8; }, 60));
    ExpectFileHoldsRows(FileLines(file), GridRows(grid, grid.RowCount() - 2));
    EXPECT_EQ(GridRows(*main.ScrolledDataGrid, grid.RowCount() - 1), GridRows(grid, grid.RowCount() - 1));
    EXPECT_EQ(grid.Row(), grid.RowCount() - 1);

    // Stop drops frames; Run resumes into the same file.
    Dialogs.ConfirmAnswers = {true};
    main.StopButton->click();
    const int stoppedRows = grid.RowCount();
    TickUntil(
        main, [] { return false; }, 1);
    EXPECT_EQ(grid.RowCount(), stoppedRows);
    main.RunButton->click();
    ASSERT_EQ(main.State(), asRunning);
    ASSERT_TRUE(TickUntil(
        main, [&] { return grid.RowCount() >= stoppedRows + 3; }, 60));
    Dialogs.ConfirmAnswers = {true};
    main.StopButton->click();
    const std::vector<TTexts> captured = GridRows(grid, grid.RowCount() - 2);
    ExpectFileHoldsRows(FileLines(file), captured);

    // Clear empties the flight grids; the file stays.
    Dialogs.ConfirmAnswers = {true};
    main.ClearButton->click();
    EXPECT_EQ(main.State(), asIdle);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(FileLines(file).size(), captured.size() + 4);

    // Loading the file shows the same rows on Saved Data.
    Dialogs.SavedFileAnswers.push_back(file);
    main.LoadMenuItem->trigger();
    EXPECT_EQ(main.PageControl1->currentWidget(), main.SavedDataSheet);
    // The file keeps the values as shown, with their few decimals, so the recomputed altitudes may
    // differ a little from those integrated from the full values during capture.
    const std::vector<TTexts> loaded = GridRows(*main.SavedDataGrid, main.SavedDataGrid->RowCount() - 1);
    ASSERT_EQ(loaded.size(), captured.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(TTexts(loaded[i].begin(), loaded[i].end() - 1),
                  TTexts(captured[i].begin(), captured[i].end() - 1));
        const double shown = std::stod(captured[i].back());
        EXPECT_NEAR(std::stod(loaded[i].back()), shown, 2.0 + 0.01 * std::abs(shown - 150.0))
            << "row " << i + 1;
    }
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
}
