// Exporting a flight from the windows: the proposed name, the file chooser and the error report.
#include "ui/FlightExport.h"

#include <QFile>
#include <filesystem>

#include "sounding/Export.h"
#include "ui/UserDialogs.h"

namespace {

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ProposedName(const std::string& dataFile, TExportFormat format) {
    const std::filesystem::path source(dataFile);
    const std::string stem = dataFile.empty() ? std::string("flight") : source.stem().string();
    const std::string name = stem + (format == TExportFormat::Csv ? ".csv" : "_sounding.txt");
    return dataFile.empty() ? name : (source.parent_path() / name).string();
}

} // namespace

bool ExportFlight(QWidget* parent, const TFlightToExport& flight, TExportFormat format,
                  const std::vector<std::string>& flightFiles) {
    if (flight.Sounding.Points().empty()) {
        UserDialogs().Information(parent, QStringLiteral("There are no rows to export."));
        return false;
    }
    const bool csv = format == TExportFormat::Csv;
    const QString chosen = ChooseFileToWrite(parent, flightFiles, [&] {
        return UserDialogs().ChooseExportFile(
            parent, csv ? QStringLiteral("Export as CSV") : QStringLiteral("Export as sounding text list"),
            QFile::decodeName(ProposedName(flight.DataFile, format).c_str()),
            csv ? QStringLiteral("CSV files (*.csv)") : QStringLiteral("Text files (*.txt)"));
    });
    if (chosen.isEmpty())
        return false;
    try {
        WriteFileSafely(QFile::encodeName(chosen).toStdString(), [&](std::ostream& out) {
            if (csv)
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
