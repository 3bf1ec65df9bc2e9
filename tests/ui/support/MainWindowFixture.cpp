// The main-window fixture: windows, fake decoder, scripted boxes, and readers for grids and files.
#include "MainWindowFixture.h"

#include "codec/CommonUtilities.h"
#include "ui/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <fstream>
#include <sstream>

// A failed check here ends SetUp and GoogleTest skips the test body, but TearDown still runs, with
// Forms still null.
void MainWindowFixture::SetUp() {
    ASSERT_TRUE(Folder.isValid());
    // Every test starts as on a first run, whatever an earlier test of the program left behind.
    Settings::Store()->clear();
    Forms = std::make_unique<TForms>();
    Main = Forms->Main.get();
    // The main window gets a fixed moment, 7 March 2009 14:05:00, so that results taken from the
    // clock repeat from run to run.
    Main->Clock = [] { return EncodeDateTime({2009, 3, 7, 14, 5, 0, 0}); };
    Main->show();
    ProcessEvents();
    // Tests run ticks themselves; a real second must never slip one in.
    Main->TelemetryTimer->stop();
}

void MainWindowFixture::TearDown() {
    Forms.reset();
}

void MainWindowFixture::StartFlight(const std::string& config, const QString& elevation,
                                    const QString& file) {
    // The answer is queued before the dialog is confirmed: with an empty queue ScriptedDialogs
    // returns an empty name, which counts as cancelling.
    Dialogs.NewFileAnswers.push_back(file);
    Main->RunButton->click();
    Forms->ConfigureFlight->Config.SetConfigString(config);
    Forms->ConfigureFlight->ElevationEdit->setText(elevation);
    Forms->ConfigureFlight->OkButtonClick();
}

void MainWindowFixture::Tick(const std::string& text) {
    Decoder.Send(text);
    Main->TelemetryTimerTimer();
}

void MainWindowFixture::ProcessEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void MainWindowFixture::RunAsEvent(QObject* context, std::function<void()> call) {
    // The call is merely queued here and runs inside ProcessEvents. If context were destroyed
    // first, Qt would drop it.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    ProcessEvents();
}

std::vector<std::string> RowTexts(const TStringGrid& grid, int row) {
    std::vector<std::string> texts;
    for (int col = 0; col < grid.ColCount(); ++col)
        texts.push_back(grid.Cell(col, row));
    return texts;
}

std::vector<std::string> FileLines(const QString& path) {
    // Binary mode keeps CR LF as it stands in the file; text mode may fold it on some platforms.
    std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    if (!text.empty() && !text.ends_with("\r\n"))
        ADD_FAILURE() << "The last line of " << path.toStdString() << " does not end with CR LF";
    std::vector<std::string> lines = SplitString("\r\n", text);
    // An empty piece after the final CR LF is not a line. At most one is dropped, so blank lines
    // before it stay.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}
