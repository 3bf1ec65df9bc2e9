// What the main window remembers between runs: font, geometry, splitter and the data files' folder.
#include "support/MainWindowFixture.h"

#include "ui/Settings.h"
#include "ui/charts/DisplayUnits.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>

namespace {

// The folder the program makes for its data files. It is worked out anew on each call and not
// created here.
QString DocumentsDataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Caldrine"));
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function but not the
// test that called it. The QFile destructor closes the file, so the content is on disk on return.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// What a window shows of its remembered state.
struct TWindowLook {
    int CharacterHeight;
    QSize Size;
    QList<int> SplitterSizes;
    // Compares all three members, so a single EXPECT_EQ covers font, size and splitter.
    bool operator==(const TWindowLook&) const = default;
};

// Takes the font from the upper grid alone; a test that cares about the other grids checks them
// itself.
TWindowLook LookOf(const TMainForm& window) {
    return {window.ScrolledDataGrid->font().pixelSize(), window.size(), window.Splitter1->sizes()};
}

// GoogleTest finds this by the argument's namespace and prints readable values when a comparison
// fails. value(0) gives 0 for an empty list where indexing would be out of range.
void PrintTo(const TWindowLook& look, std::ostream* out) {
    *out << "height " << look.CharacterHeight << ", " << look.Size.width() << "x" << look.Size.height()
         << ", upper grid " << look.SplitterSizes.value(0);
}

class SettingsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The folder outlives a test, so one left behind would hide whether the next test's first
        // save creates it.
        QDir(DocumentsDataFolder()).removeRecursively();
    }

    // Ends this run of the program, closing the window as a user does or not at all, and starts the next.
    void Restart(bool closeFirst) {
        // Without the close, the next run finds just what was stored while the window was open,
        // and a running capture raises no question about quitting.
        if (closeFirst) {
            ASSERT_TRUE(Main->close());
        }
        // The new forms are built before the assignment destroys the old ones, so nothing the old
        // destructors do can affect what the new window read at start-up.
        Forms = std::make_unique<TForms>();
        // Main points into Forms and would dangle if it were not set again.
        Main = Forms->Main.get();
        Main->show();
        ProcessEvents();
        // Showing the window starts the timer. It is stopped so that frames arrive through Tick
        // alone.
        Main->TelemetryTimer->stop();
    }
};

} // namespace

TEST_F(SettingsTest, WindowComesBackAsItWasClosed) {
    Main->IncreaseMenuItem->trigger();
    Main->IncreaseMenuItem->trigger();
    Main->resize(700, 560);
    // Lets the layout take the new window size before the splitter is divided; otherwise the later
    // layout could change the sizes just set.
    ProcessEvents();
    Main->Splitter1->setSizes({200, 300});
    ProcessEvents();
    const TWindowLook closed = LookOf(*Main);
    // These two checks make sure that the look differs from the start-up one; comparing defaults
    // with defaults would prove nothing. The height goes 16, 20, 24.
    ASSERT_EQ(closed.CharacterHeight, 24);
    ASSERT_EQ(closed.SplitterSizes.value(0), 200);

    Restart(true);

    // Where the README and the desktop's conventions say it is.
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) +
                                  QStringLiteral("/Caldrine/Caldrine.conf")));
    EXPECT_EQ(LookOf(*Main), closed);
    // LookOf covers the upper grid's font, so the other two are checked here.
    EXPECT_EQ(Main->CurrentDataGrid->font().pixelSize(), 24);
    EXPECT_EQ(Main->SavedDataGrid->font().pixelSize(), 24);
}

TEST_F(SettingsTest, FirstSaveMakesTheDocumentsFolderThenDialogsFollowTheLastFile) {
    const QString documents = DocumentsDataFolder();
    ASSERT_FALSE(QFileInfo::exists(documents));
    // Starting up alone makes no folder.
    Restart(false);
    EXPECT_FALSE(QFileInfo::exists(documents));

    const QString saved = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), saved);
    // The folder exists by the time the chooser is offered it, as the next line confirms.
    EXPECT_EQ(Dialogs.NewFileFolders, QStringList{documents});
    EXPECT_TRUE(QFileInfo(documents).isDir());

    // Open starts where the flight was saved, also in the next run.
    Main->LoadMenuItem->trigger();
    Restart(false);
    Main->LoadMenuItem->trigger();
    // No answer was queued for either Load, so both were cancelled and just recorded their
    // starting folder, one in each run.
    EXPECT_EQ(Dialogs.SavedFileFolders, QStringList({Folder.path(), Folder.path()}));

    // A file opened from elsewhere moves the folder for both dialogs.
    const QString elsewhere = PathInFolder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // A copy of the flight's own file, so that it loads as a valid data file and its folder gets
    // remembered.
    ASSERT_TRUE(QFile::copy(saved, elsewhere + QStringLiteral("/old.txt")));
    Dialogs.SavedFileAnswers.push_back(elsewhere + QStringLiteral("/old.txt"));
    Main->LoadMenuItem->trigger();
    Restart(false);
    // The chooser is cancelled; the folder it starts in is all that matters here.
    StartFlight(FlightConfigString, QStringLiteral("100"), QString());
    EXPECT_EQ(Dialogs.NewFileFolders.last(), elsewhere);

    // Once that folder is gone, the dialogs go back to the documents folder.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    Main->LoadMenuItem->trigger();
    EXPECT_EQ(Dialogs.SavedFileFolders.last(), documents);
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsTest, DamagedSettingsFileGivesTheFirstRunWindow) {
    // Taken before any settings text is written, as the measure for each case below.
    const TWindowLook firstRun = LookOf(*Main);
    const QString file = Settings::Store()->fileName();
    // On a first run the settings folder may not exist yet, and WriteFile does not create it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    struct Case {
        const char* Name;
        QByteArray Content;
    };
    // Has to stay an array for sizeof to give its full length. The text starts with a zero byte,
    // so a QByteArray made from the pointer alone would be empty; the length is passed without the
    // closing zero.
    static constexpr char Garbage[] = "\0\xff\x7f[[[=\n\x01";
    const std::vector<Case> cases = {
        {"values of the wrong kind",
         "[Files]\nDataFolder=relative/folder\n"
         "[MainWindow]\nCharacterHeight=banana\nGeometry=@ByteArray(\\x1\\x2garbage)\n"
         "Splitter=@ByteArray(\\xff\\0\\0\\x1)\n"
         "[Units]\nTemperature=Kelvin\nAltitude=3\nPressure=\n"},
        {"numbers out of range", "[MainWindow]\nCharacterHeight=100000\n"},
        {"negative height", "[MainWindow]\nCharacterHeight=-16\n"},
        {"no settings file at all but bytes", QByteArray(Garbage, sizeof Garbage - 1)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        WriteFile(file, row.Content);
        // The window is not closed first, so that a save on closing cannot replace the damaged
        // text before the new run reads it.
        Restart(false);
        EXPECT_EQ(LookOf(*Main), firstRun);
        EXPECT_EQ(LoadDisplayUnits(), TDisplayUnits());
        Main->LoadMenuItem->trigger();
        // A relative folder, as in the first case, is not used: the dialog starts in the documents
        // folder, as it does when no folder is stored.
        EXPECT_EQ(Dialogs.SavedFileFolders.last(), DocumentsDataFolder());
        EXPECT_TRUE(Dialogs.Errors.isEmpty());
    }
}

TEST_F(SettingsTest, DataFolderThatCannotBeMadeIsSaidAndTheFlightStillGetsItsFile) {
    // A file where the documents folder should be: the data folder cannot be made under it, root or not.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir(documents).removeRecursively());
    // Has to come after the folder is removed, since a file cannot take the path of an existing
    // folder.
    WriteFile(documents, "not a folder");
    // Removes the file when the test ends, even if an ASSERT leaves early. Left in place, it would
    // keep later tests from making their folder.
    const struct TRemove {
        QString Path;
        ~TRemove() { QFile::remove(Path); }
    } remove{documents};

    const QString file = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("100"), file);

    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors.first().contains(DocumentsDataFolder()))
        << Dialogs.Errors.first().toStdString();
    EXPECT_TRUE(Dialogs.Errors.first().contains(QStringLiteral("cannot be created")));
    // With no data folder to offer, the chooser starts in the home folder and the flight goes on.
    EXPECT_EQ(Dialogs.NewFileFolders, QStringList{QDir::homePath()});
    EXPECT_EQ(Main->State(), asRunning);
    Tick("/" + DataFrame + "/");
    // Four header lines and one captured frame.
    EXPECT_EQ(FileLines(file).size(), 5u);
}
