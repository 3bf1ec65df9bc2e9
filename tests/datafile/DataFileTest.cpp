// The proposed file name, the header bytes, and loading saved files, well-formed and not.
#include <cmath>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileWriter.h"
#include "datafile/FileIo.h"
#include "tests/datafile/TempFolder.h"

namespace {

// The letters after the colon fill channels 1 to 8 in order: T, P, U, V, three times N, then F. A
// record gives this string back as "4BR:_T_P_UVNNNF", so expectations on saved or loaded text use
// that longer form.
const char* const Config = "4BR:TPUVNNNF";
// N channels get no column, so Ch4 is followed by Ch8. A heading keeps the channel's position in
// the configuration, not its place in the row.
const char* const Headers =
    "Raw Time\tTime\tCh1 T (degC)\tCh2 P (mbar)\tCh3 U (%RH)\tCh4 V (volt)\tCh8 F (Hz)";

// Expected texts such as "12:00:00" depend on the clock style, so it is stated here and not left
// to the defaults of the settings type.
TFormatSettings TwentyFourHour() {
    TFormatSettings settings;
    settings.TwelveHourClock = false;
    settings.HourLeadingZero = true;
    return settings;
}

TUlvaneResult Configured(const std::string& config) {
    TUlvaneResult record;
    record.SetConfigString(config);
    return record;
}

// The four header lines followed by the given lines, CR LF or another break.
std::string SavedFile(const std::vector<std::string>& lines, const std::string& lineBreak = "\r\n") {
    // The break follows the last line too, so an empty string in the list becomes a blank line and
    // an empty list gives an empty file. A file without a final break must be put together by
    // hand, as the NoFinalBreak case does.
    std::string text;
    for (const std::string& line : lines)
        text += line + lineBreak;
    return text;
}

TEST(ProposeDataFileName, UsesTheUsersShortMonthName) {
    // The time lies just before 14:06, so the expected 1405 shows that seconds and milliseconds
    // are cut off and not rounded up.
    const double when = EncodeDateTime({2009, 3, 7, 14, 5, 59, 900});
    TFormatSettings english;
    TFormatSettings german;
    // Month names are indexed from 0, so 2 is March. The escape yields one byte and stops at the
    // r, which is not a hexadecimal digit.
    german.ShortMonthNames[2] = "M\xE4r";
    {
        // The system's settings come first and the user's second. Swapping the two languages
        // between the blocks shows that the name follows the second. Each block ends its settings
        // before the next ones are set.
        ScopedFormatSettings settings(german, english);
        EXPECT_EQ(ProposeDataFileName(when), "Ulvane_Mar_07_2009_1405.txt");
    }
    {
        ScopedFormatSettings settings(english, german);
        EXPECT_EQ(ProposeDataFileName(when), "Ulvane_M\xE4r_07_2009_1405.txt");
    }
    ScopedFormatSettings settings(english);
    // December reaches the last of the twelve names, and midnight on the first checks that day,
    // hour and minute keep their leading zeros.
    EXPECT_EQ(ProposeDataFileName(EncodeDateTime({2026, 12, 1, 0, 0, 0, 0})), "Ulvane_Dec_01_2026_0000.txt");
}

// Both 1523.5 and 1522.5 are exact in binary, so they are true ties and go to the even neighbours
// 1524 and 1522. Rounding ties away from zero would give 1523 for the latter. Negative values that
// round to zero must come out as "0", without a minus sign.
TEST(ElevationToFileText, RoundsHalvesToEven) {
    const std::vector<std::pair<double, std::string>> cases{{1523.5, "1524"}, {1522.5, "1522"}, {-3.7, "-4"},
                                                            {122.5, "122"},   {-0.5, "0"},      {-0.4, "0"},
                                                            {-2.5, "-2"},     {8848.49, "8848"}};
    for (const auto& [elevation, text] : cases)
        EXPECT_EQ(ElevationToFileText(elevation), text) << elevation;
}

// Members are built in the order written, so Folder must stay ahead of Path, which asks it for a
// name. GoogleTest makes a new fixture for each test, so no file is shared between tests.
class DataFileOnDisk : public testing::Test {
protected:
    TTempFolder Folder;
    std::string Path = Folder.File("flight.txt");
    ScopedFormatSettings Settings{TwentyFourHour()};
};

TEST_F(DataFileOnDisk, HeaderBytesAreExact) {
    // The file already holds text, and the loop then writes to the same path three times. Exact
    // equality therefore also proves that writing a header replaces the content and does not
    // append to it.
    WriteBytes(Path, "older and longer content that must go\r\n\r\n\r\n\r\n\r\n");
    const std::vector<std::pair<double, std::string>> cases{{1523.5, "1524"}, {1522.5, "1522"}, {-3.7, "-4"}};
    for (const auto& [elevation, text] : cases) {
        WriteDataFileHeader(Path, Configured(Config), elevation);
        EXPECT_EQ(ReadBytes(Path), std::string("Ulvane data\tModel-B\r\n"
                                               "Configuration\t4BR:_T_P_UVNNNF\r\n"
                                               "Launch Elevation (m):\t") +
                                       text + "\r\n" + Headers + "\r\n");
    }
}

TEST_F(DataFileOnDisk, HeaderFailureNamesThePathAndTheReason) {
    // The parent folder does not exist, so the write can succeed only if the folder were created
    // on the way. The test requires an error with the system's reason instead.
    const std::string path = Folder.File("missing-folder/flight.txt");
    try {
        WriteDataFileHeader(path, Configured(Config), 0.0);
        FAIL() << "no error raised";
    } catch (const EDataFileError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
            << error.what();
    }
}

TEST_F(DataFileOnDisk, WrittenFlightLoadsBackWithItsRowsAndAltitudes) {
    const TUlvaneResult config = Configured(Config);
    TUlvaneResultList records;
    // The pressure falls and then rises again, so the altitudes compared below go up and come
    // partly down.
    const double pressures[] = {1000.0, 990.0, 995.0};
    for (int i = 0; i < 3; ++i) {
        auto record = std::make_unique<TUlvaneResult>();
        record->Assign(config);
        // Time counts days, so dividing by 86400 spaces the records one second apart. The fraction
        // .5 is noon, which gives 12:00:00 for the first row.
        record->Time = 46000.5 + i / 86400.0;
        record->RawData = "FRAME" + std::to_string(i);
        // Values is indexed by channel number, starting at 1. Channels 5 to 7 are N in the
        // configuration and are left unset.
        record->Values[1] = 15.5;
        record->Values[2] = pressures[i];
        record->Values[3] = 40.0;
        record->Values[4] = 1.25;
        record->Values[8] = 8000.0;
        records.push_back(std::move(record));
    }
    WriteDataFileHeader(Path, config, 1523.5);
    // The header is read before the writer starts, so the later comparison also shows that
    // appending leaves those bytes untouched.
    std::string expectedBytes = ReadBytes(Path);
    TDataFileWriter writer;
    writer.Start(Path);
    ASSERT_EQ(writer.Append(records).Status, TAppendStatus::Written);

    for (const auto& record : records)
        expectedBytes += record->GetDataLine() + "\r\n";
    EXPECT_EQ(ReadBytes(Path), expectedBytes);

    const TLoadedDataFile loaded = LoadDataFile(Path);
    ASSERT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
    EXPECT_EQ(loaded.Config.GetConfigString(), "4BR:_T_P_UVNNNF");
    EXPECT_EQ(loaded.LaunchElevation, 1524.0);
    // The altitudes start from the stored integer elevation, not from 1523.5.
    double altitude = 1524.0;
    // NaN stands for "no pressure seen yet". With it the first row shows the launch elevation
    // itself, and later rows build on the pressure before them.
    double lastPressure = std::nan("");
    TDisplayRows expected;
    // The rows are built from the records in memory with the function for live display, so the
    // comparison demands that a loaded file looks the same as the flight did.
    BuildDisplayRows(records, altitude, lastPressure, expected);
    EXPECT_EQ(loaded.Rows, expected);
    // One row is spelled out, since the comparison above would miss an error common to both sides.
    // It fixes the decimals: one for T, P, U and altitude, three for V, none for F.
    EXPECT_EQ(loaded.Rows[0], (TDisplayRow{"12:00:00", "15.5", "1000.0", "40.0", "1.250", "8000", "1524.0"}));
}

// Name becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// and underscores. Rows is empty where the outcome is a corrupt file.
struct TLoadCase {
    std::string Name;
    std::string Bytes;
    TLoadOutcome Outcome;
    std::vector<TDisplayRow> Rows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TLoadCase. Without it a failure would print the parameter's raw bytes.
void PrintTo(const TLoadCase& c, std::ostream* out) {
    *out << c.Name;
}

class LoadSavedFile : public testing::TestWithParam<TLoadCase> {};

TEST_P(LoadSavedFile, GivesTheOutcomeAndRows) {
    const TLoadCase& c = GetParam();
    TTempFolder folder;
    const std::string path = folder.File("saved.txt");
    WriteBytes(path, c.Bytes);
    TFormatSettings user = TwentyFourHour();
    // The user's separator differs from the system's on purpose: with equal separators, a number
    // read or shown with the wrong one would go unnoticed.
    user.DecimalSeparator = ",";
    ScopedFormatSettings settings(TwentyFourHour(), user);
    const TLoadedDataFile loaded = LoadDataFile(path);
    EXPECT_EQ(loaded.Outcome, c.Outcome);
    EXPECT_EQ(loaded.Rows, c.Rows);
}

const std::string Line1 = "Ulvane data\tModel-A";
// Two measuring channels, T and P, give rows of four cells: time, T, P and altitude.
const std::string Line2 = "Configuration\t4AR:_T_PN";
const std::string Line3 = "Launch Elevation (m):\t100";
const std::string Line4 = "Raw Time\tTime\tCh1 T (degC)\tCh2 P (mbar)";
// The last field has no heading in the fourth line and no cell in the grid row. The first is the
// time in days: 46000.5 is noon.
const std::string Data1 = "46000.5\t12:00:00\t15.0\t1000.0\tA";
const std::string Data2 = "46000.75\t18:00:00\t15.0\t990.0\tB";
// Values use the system's separator, the altitude the user's.
// Values use the system's separator, the altitude the user's.
const TDisplayRow Row1{"12:00:00", "15.0", "1000.0", "100,0"};
// The drop from 1000.0 to 990.0 mbar adds 84.9 m to the launch elevation of 100.
const TDisplayRow Row2{"18:00:00", "15.0", "990.0", "184,9"};
// A blank or short line keeps the previous line's time and shows errors and the carried altitude.
const TDisplayRow BlankAfterRow1{"12:00:00", "Error", "Error", "100,0"};

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSavedFile,
    testing::Values(
        TLoadCase{"CrLf",
                  SavedFile({Line1, Line2, Line3, Line4, Data1, Data2}),
                  TLoadOutcome::Loaded,
                  {Row1, Row2}},
        TLoadCase{"Lf",
                  SavedFile({Line1, Line2, Line3, Line4, Data1, Data2}, "\n"),
                  TLoadOutcome::Loaded,
                  {Row1, Row2}},
        TLoadCase{"Cr",
                  SavedFile({Line1, Line2, Line3, Line4, Data1, Data2}, "\r"),
                  TLoadOutcome::Loaded,
                  {Row1, Row2}},
        TLoadCase{"NoFinalBreak",
                  Line1 + "\n" + Line2 + "\r" + Line3 + "\r\n" + Line4 + "\n" + Data1 + "\r\n" + Data2,
                  TLoadOutcome::Loaded,
                  {Row1, Row2}},
        TLoadCase{"OnlyTheHeader", SavedFile({Line1, Line2, Line3, Line4}), TLoadOutcome::Loaded, {}},
        TLoadCase{"ThreeLines", SavedFile({Line1, Line2, Line3}), TLoadOutcome::Loaded, {}},
        TLoadCase{"BlankAndShortLines",
                  SavedFile({Line1, Line2, Line3, Line4, Data1, "", "46000.6\t14:24:00\t15.0", Data2, ""}),
                  TLoadOutcome::Loaded,
                  {Row1, BlankAfterRow1, TDisplayRow{"14:24:00", "Error", "Error", "100,0"}, Row2,
                   TDisplayRow{"18:00:00", "Error", "Error", "184,9"}}},
        TLoadCase{"ElevationWithFraction",
                  SavedFile({Line1, Line2, "Launch Elevation (m):\t99,5", Line4, Data1}),
                  TLoadOutcome::Loaded,
                  {TDisplayRow{"12:00:00", "15.0", "1000.0", "99,5"}}},
        TLoadCase{"AnythingInLines1And4AndFirstFields",
                  SavedFile({"x", "y\t4AR:_T_PN\tz", "w\t100", "v", Data1}),
                  TLoadOutcome::Loaded,
                  {Row1}},
        TLoadCase{"ConfigurationWithoutTab",
                  SavedFile({Line1, "Configuration", Line3, Line4}),
                  TLoadOutcome::CorruptConfiguration,
                  {}},
        TLoadCase{"ConfigurationInvalid",
                  SavedFile({Line1, "Configuration\t4AR:TPX", Line3, Line4}),
                  TLoadOutcome::CorruptConfiguration,
                  {}},
        TLoadCase{"ConfigurationBadInTwoLineFile",
                  SavedFile({Line1, "Configuration\t"}),
                  TLoadOutcome::CorruptConfiguration,
                  {}},
        TLoadCase{"ElevationWithoutTab",
                  SavedFile({Line1, Line2, "Launch Elevation (m):", Line4}),
                  TLoadOutcome::CorruptElevation,
                  {}},
        TLoadCase{"ElevationNotANumber",
                  SavedFile({Line1, Line2, "Launch Elevation (m):\t1O0", Line4}),
                  TLoadOutcome::CorruptElevation,
                  {}},
        TLoadCase{"ElevationWithOtherSeparator",
                  SavedFile({Line1, Line2, "Launch Elevation (m):\t99.5", Line4}),
                  TLoadOutcome::CorruptElevation,
                  {}},
        TLoadCase{"ElevationInfinite",
                  SavedFile({Line1, Line2, "Launch Elevation (m):\t1e999", Line4}),
                  TLoadOutcome::CorruptElevation,
                  {}}),
    [](const testing::TestParamInfo<TLoadCase>& test) { return test.param.Name; });

// A corrupt header is an outcome with a text for the user, not an exception. Loaded has the empty
// text.
TEST(LoadOutcomeMessage, GivesTheCorruptFileTexts) {
    EXPECT_EQ(LoadOutcomeMessage(TLoadOutcome::CorruptConfiguration),
              "Corrupt file!  Cannot read the Ulvane configuration.");
    EXPECT_EQ(LoadOutcomeMessage(TLoadOutcome::CorruptElevation),
              "Corrupt file!  Cannot read the launch elevation.");
    EXPECT_EQ(LoadOutcomeMessage(TLoadOutcome::Loaded), "");
}

TEST(LoadDataFile, UnreadableOrTooShortFileIsAnErrorNamingThePath) {
    TTempFolder folder;
    const std::string missing = folder.File("missing.txt");
    // Each file stops before the elevation line. The comma in "ends after 1 line," makes the test
    // reject the plural "1 lines".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "ends after 0 lines"},
        {Line1 + "\r\n", "ends after 1 line,"},
        {Line1 + "\r\n" + Line2 + "\r\n", "ends after 2 lines"},
    };
    for (const auto& [bytes, why] : cases) {
        const std::string path = folder.File("short.txt");
        WriteBytes(path, bytes);
        try {
            LoadDataFile(path);
            ADD_FAILURE() << "no error for: " << why;
        } catch (const EDataFileError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
        }
    }
    try {
        // On Linux a folder can be opened for reading and fails only at the first read, so this
        // covers an error after a successful open.
        LoadDataFile(folder.Path().string());
        ADD_FAILURE() << "no error for a folder";
    } catch (const EDataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("Is a directory"), std::string::npos) << error.what();
    }
    try {
        LoadDataFile(missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const EDataFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read the data file \"" + missing + "\": No such file or directory.");
    }
}

// A file far larger than its rows (sparse, or without line breaks) is refused by the loader itself.
TEST(LoadDataFile, HugeFileWithoutLineBreaksIsAnErrorNamingThePath) {
    TTempFolder folder;
    const std::string path = folder.File("huge.txt");
    // With the empty header the endless line is the very first one. With four good lines it is a
    // data line, so the limit must hold in both stages of loading.
    for (const std::string& header :
         {std::string(), Line1 + "\r\n" + Line2 + "\r\n" + Line3 + "\r\nHeaders\r\n"}) {
        WriteBytes(path, header);
        // Truncating upwards extends the file with zero bytes that take no disk space, and zeros
        // contain no line break. The off_t operand matters, because shifting a plain int by 40 is
        // undefined.
        ASSERT_EQ(truncate(path.c_str(), off_t{2} << 40), 0) << "a sparse file of 2 TB";
        try {
            LoadDataFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EDataFileError& error) {
            // The limit is 2^20 characters. It has to stop the reading while the line is still
            // growing, or memory would fill up first.
            EXPECT_EQ(std::string(error.what()), "Cannot read the data file \"" + path +
                                                     "\": a line is longer than 1048576 characters.");
        }
    }
}

// Every chunk size puts some break across a chunk boundary, a CR LF split in two included.
TEST(LineReader, SplitsAtEveryKindOfBreakWhateverTheChunkSize) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"a\r\nbb\rc\n\r\nd\r", {"a", "bb", "c", "", "d"}},
        {"no break", {"no break"}},
        {"", {}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"\r\r\n\n", {"", "", ""}},
        {"tab\tkept\r\n", {"tab\tkept"}},
    };
    TTempFolder folder;
    const std::string path = folder.File("lines.txt");
    for (const auto& [bytes, expected] : cases) {
        WriteBytes(path, bytes);
        for (const std::size_t chunk : {1u, 2u, 3u, 7u, 1u << 20}) {
            TLineReader reader(path, chunk);
            std::vector<std::string> lines;
            std::string_view line;
            while (reader.Next(line))
                lines.emplace_back(line);
            EXPECT_EQ(lines, expected) << "chunk " << chunk << " bytes " << testing::PrintToString(bytes);
            EXPECT_EQ(reader.Failure(), "");
        }
    }
}

TEST(SavedDataGridHeaders, DropsRawTimeAndAddsAltitude) {
    EXPECT_EQ(SavedDataGridHeaders(Configured(Config)),
              (std::vector<std::string>{"Time", "Ch1 T (degC)", "Ch2 P (mbar)", "Ch3 U (%RH)", "Ch4 V (volt)",
                                        "Ch8 F (Hz)", "Altitude (m)"}));
    // A record without a configuration has no channel columns, which leaves the two fixed ones.
    EXPECT_EQ(SavedDataGridHeaders(TUlvaneResult()), (std::vector<std::string>{"Time", "Altitude (m)"}));
}

} // namespace
