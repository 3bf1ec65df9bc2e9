// The settings file through QSettings, in the place the desktop's conventions give it.
#include "ui/Settings.h"

#include "ui/QtText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace {

constexpr int SmallestFontHeight = 8;
// Beyond this a stored height is a damaged file rather than a choice: a single row would fill the grid.
constexpr int LargestFontHeight = 200;

const QString DataFolderKey = QStringLiteral("Files/DataFolder");
const QString FontHeightKey = QStringLiteral("MainWindow/CharacterHeight");
const QString GeometryKey = QStringLiteral("MainWindow/Geometry");
const QString SplitterKey = QStringLiteral("MainWindow/Splitter");

QString DefaultDataFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Caldrine"));
}

} // namespace

namespace Settings {

std::unique_ptr<QSettings> Store() {
    // The native format on Linux is the INI text of ~/.config/<organisation>/<application>.conf.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Caldrine"), QStringLiteral("Caldrine"));
}

QString DataFolder() {
    QString stored = Store()->value(DataFolderKey).toString();
    // A folder removed since, or a relative one from a damaged file, gives way to the default.
    if (!stored.isEmpty() && QDir::isAbsolutePath(stored) && QFileInfo(stored).isDir())
        return stored;
    return DefaultDataFolder();
}

TPreparedFolder PrepareDataFolder() {
    const QString folder = DataFolder();
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (!error)
        return {folder, {}};
    return {QDir::homePath(), QStringLiteral("The folder for data files, %1, cannot be created: %2.\n"
                                             "Choose another folder for this flight's data file.")
                                  .arg(QDir::toNativeSeparators(folder), ToQString(error.message()))};
}

void RememberDataFile(const QString& fileName) {
    Store()->setValue(DataFolderKey, QFileInfo(fileName).absolutePath());
}

int FontHeight(int fallback) {
    bool ok = false;
    const int height = Store()->value(FontHeightKey).toInt(&ok);
    if (!ok || height < SmallestFontHeight || height > LargestFontHeight)
        return fallback;
    return height;
}

void SetFontHeight(int height) {
    Store()->setValue(FontHeightKey, height);
}

QByteArray WindowGeometry() {
    return Store()->value(GeometryKey).toByteArray();
}

void SetWindowGeometry(const QByteArray& geometry) {
    Store()->setValue(GeometryKey, geometry);
}

QByteArray SplitterState() {
    return Store()->value(SplitterKey).toByteArray();
}

void SetSplitterState(const QByteArray& state) {
    Store()->setValue(SplitterKey, state);
}

} // namespace Settings
