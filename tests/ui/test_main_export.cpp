// File > Export: the live flight or the saved file, through the export file chooser.
#include "support/MainWindowFixture.h"

#include <QFile>
#include <QMenu>
#include <QTabWidget>

using ExportTest = MainWindowFixture;

namespace {

// Wraps the text in the slashes that mark a frame's start and end, so that one Tick receives a
// complete frame.
std::string Frame(const std::string& text) {
    return "/" + text + "/";
}

// Opens without the Text flag, so "\r\n" comes back as it was written, which the line-start search
// in the levels test relies on. A file that cannot be opened gives an empty string, so a missing
// export fails the comparisons that follow.
std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// A saved file under 4BR:TPUVNNNF: on the ground, then climbing.
const std::string SavedFile = "Ulvane data\t4B\r\n"
                              "Configuration\t4BR:TPUVNNNF\r\n"
                              "Launch Elevation (m):\t120\r\n"
                              "Raw Time\tTime\tT\tP\tU\tV\tF\r\n"
                              "46372.5\t12:00:00\t10.0\t1000.0\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n"
                              "46372.5002\t12:00:17\t9.5\t995.0\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n"
                              "46372.5004\t12:00:35\t9.0\t990.0\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n";

} // namespace

TEST_F(ExportTest, LiveFlightAsCsvBesideItsDataFile) {
    const QString dataFile = PathInFolder(QStringLiteral("flight.txt"));
    StartFlight(FlightConfigString, QStringLiteral("120"), dataFile);
    Tick(Frame(DataFrame));
    Tick(Frame(LowerPressureFrame));
    ASSERT_EQ(Main->LiveSounding().Points().size(), 2u);

    // One path serves twice: it is the chooser's queued answer and also the name the export must
    // have proposed, the data file's own path with .csv in place of .txt.
    const QString out = PathInFolder(QStringLiteral("flight.csv"));
    Dialogs.ExportFileAnswers.push_back(out);
    Main->ExportCsvMenuItem->trigger();

    // StartFlight has already put the proposal for the data file in this list, so the export's
    // proposal is the last entry.
    EXPECT_EQ(Dialogs.ProposedNames.last(), out);
    const std::string csv = ReadAll(out);
    // With start position 0, rfind can match at the very beginning or not at all, which makes this
    // a prefix test.
    EXPECT_EQ(csv.rfind("Local time,Elapsed time (s),Altitude (m)", 0), 0u) << csv;
    // Three line ends: the header and one row for each of the two frames ticked in.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ExportTest, SavedPageExportsTheLoadedFile) {
    const QString saved = PathInFolder(QStringLiteral("saved.txt"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SavedFile.data(), static_cast<qint64>(SavedFile.size()));
    // Closing flushes the buffered text to disk before the load below reads the same path.
    file.close();
    Dialogs.SavedFileAnswers.push_back(saved);
    Main->LoadMenuItem->trigger();
    ASSERT_EQ(Main->SavedFlight().Sounding.Points().size(), 3u);

    const QString out = PathInFolder(QStringLiteral("saved_sounding.txt"));
    Dialogs.ExportFileAnswers.push_back(out);
    Main->ExportSoundingMenuItem->trigger();
    EXPECT_EQ(Dialogs.ProposedNames.last(), out);
    const std::string text = ReadAll(out);
    EXPECT_EQ(text.rfind("saved.txt  Model-B", 0), 0u) << text;
    EXPECT_NE(text.find("   PRES   HGHT   TEMP"), std::string::npos);
    // The 120 in SavedFile's "Launch Elevation (m)" line comes out with one decimal.
    EXPECT_NE(text.find("Station elevation: 120.0"), std::string::npos);

    // Cancelled: nothing written; a folder that does not exist: the reason in an error box.
    Main->ExportCsvMenuItem->trigger();
    EXPECT_FALSE(QFile::exists(PathInFolder(QStringLiteral("saved.csv"))));
    Dialogs.ExportFileAnswers.push_back(PathInFolder(QStringLiteral("missing/saved.csv")));
    Main->ExportCsvMenuItem->trigger();
    // Stops the test on an empty list, where front() would be undefined.
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors.front().contains(QStringLiteral("missing/saved.csv")))
        << Dialogs.Errors.front().toStdString();
}

TEST_F(ExportTest, NothingToExportSaysSo) {
    Main->ExportCsvMenuItem->trigger();
    EXPECT_EQ(Dialogs.Informations, QStringList{QStringLiteral("There are no rows to export.")});
    // No caption was recorded, so the message came instead of the chooser, not after it.
    EXPECT_TRUE(Dialogs.ExportCaptions.isEmpty());
}

// The reference lies beside the data file under the same name plus ".reference". The test answers
// no dialog for it, so loading the flight has to find it. Both files must therefore exist before
// Load is triggered.
TEST_F(ExportTest, StandardLevelsAgainstTheReferenceRememberedWithTheFlight) {
    const QString saved = PathInFolder(QStringLiteral("saved.txt"));
    // The reference text is wrapped in std::string so that both pairs deduce the same type; with a
    // bare literal the braced list would not compile.
    for (const auto& [path, text] :
         {std::pair(saved, SavedFile),
          std::pair(saved + QStringLiteral(".reference"),
                    std::string("# station: Field\npressure,height,temperature\n1013,0,15\n900,1000,8\n"))}) {
        // Declared inside the loop so that its destructor closes and flushes each file before the
        // next pass and before the load.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    Dialogs.SavedFileAnswers.push_back(saved);
    Main->LoadMenuItem->trigger();

    const QString out = PathInFolder(QStringLiteral("saved_levels.csv"));
    Dialogs.ExportFileAnswers.push_back(out);
    Main->ExportLevelsMenuItem->trigger();
    EXPECT_EQ(Dialogs.ProposedNames.last(), out);
    // Only 1000 mbar lies within the flight. The reference's 0 and 1000 m, 15 and 8 C at 1013 and
    // 900 mbar give 109.2 m and 14.24 C there (0.1092 of the way up in log-pressure), no dew point;
    // the flight is 10.8 m higher and 4.24 K colder.
    const std::string csv = ReadAll(out);
    EXPECT_EQ(csv.rfind("Pressure (hPa),Flight height (m),", 0), 0u) << csv;
    // The leading "\r\n" ties 1000 to the start of a row, so a 1000 in some other column cannot
    // match.
    EXPECT_NE(csv.find("\r\n1000,120.0,10.00,"), std::string::npos) << csv;
    // Reference height, temperature and an empty dew point, then the differences flight minus
    // reference: 120.0 - 109.2 = 10.8 and 10.00 - 14.24 = -4.24.
    EXPECT_NE(csv.find(",109.2,14.24,,10.8,-4.24,"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
}
