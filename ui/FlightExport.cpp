// Exporting a flight from the windows: the proposed name, the file chooser and the error report.
#include "ui/FlightExport.h"

#include <QFile>
#include <filesystem>

#include "sounding/Export.h"
#include "sounding/StandardLevels.h"
#include "ui/UserDialogs.h"

namespace {

// Writes a loaded flight to a file in one of three formats. ExportFlight turns away an empty
// sounding, offers a name derived from the flight's data file and then hands WriteFileSafely a
// callback that picks the writer for the format. The result is false for an empty sounding, for an
// empty choice and for an EExportError, whose text goes to an error box.
QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// stem() drops only the last extension and the name stays in the data file's folder:
// /data/run.7.dat gives /data/run.7_levels.csv for LevelsCsv. Without a data file the proposal is
// a bare name such as flight.csv.
std::string ProposedName(const std::string& dataFile, TExportFormat format) {
    const std::filesystem::path source(dataFile);
    const std::string stem = dataFile.empty() ? std::string("flight") : source.stem().string();
    const std::string name = stem + (format == TExportFormat::Csv         ? ".csv"
                                     : format == TExportFormat::LevelsCsv ? "_levels.csv"
                                                                          : "_sounding.txt");
    return dataFile.empty() ? name : (source.parent_path() / name).string();
}

// The reference remembered beside the flight's data file; none when there is none or it is damaged
// (the table then has the flight's columns only, and the Charts window names the damage).
TReferenceSounding RememberedReference(const std::string& dataFile) {
    try {
        return dataFile.empty() ? TReferenceSounding{} : LoadReferenceSideFile(dataFile);
    } catch (const EReferenceError&) {
        return {};
    }
}

QString Caption(TExportFormat format) {
    switch (format) {
    case TExportFormat::Csv:
        return QStringLiteral("Export as CSV");
    case TExportFormat::LevelsCsv:
        return QStringLiteral("Export the standard levels as CSV");
    case TExportFormat::SoundingText:
        // Leaves the switch for the last return, which thereby also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("Export as sounding text list");
}

} // namespace

bool ExportFlight(QWidget* parent, const TFlightToExport& flight, TExportFormat format,
                  const std::vector<std::string>& flightFiles) {
    if (flight.Sounding.Points().empty()) {
        UserDialogs().Information(parent, QStringLiteral("There are no rows to export."));
        return false;
    }
    // Also true for LevelsCsv, because both share the chooser's file filter; the callback below
    // must therefore test for LevelsCsv before it tests csv.
    const bool csv = format != TExportFormat::SoundingText;
    const QString chosen = ChooseFileToWrite(parent, flightFiles, [&] {
        return UserDialogs().ChooseExportFile(
            parent, Caption(format), QFile::decodeName(ProposedName(flight.DataFile, format).c_str()),
            csv ? QStringLiteral("CSV files (*.csv)") : QStringLiteral("Text files (*.txt)"));
    });
    if (chosen.isEmpty())
        return false;
    try {
        // encodeName reverses the decodeName used for the proposal: paths are kept in the file
        // system's 8-bit encoding, while message texts are UTF-8.
        WriteFileSafely(QFile::encodeName(chosen).toStdString(), [&](std::ostream& out) {
            if (format == TExportFormat::LevelsCsv)
                WriteStandardLevelsCsv(
                    out, CompareAtStandardLevels(flight.Sounding, RememberedReference(flight.DataFile)));
            else if (csv)
                WriteSoundingCsv(out, flight.Sounding);
            else
                WriteSoundingTextList(out, flight.Sounding,
                                      SoundingListTitle(flight.DataFile, flight.ModelName, flight.Sounding),
                                      flight.LaunchElevation);
        });
    } catch (const EExportError& error) {
        UserDialogs().Error(parent, ToQString(error.what()));
        return false;
    }
    return true;
}
