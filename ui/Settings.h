// What the program remembers between runs, in the user's settings file
// ($XDG_CONFIG_HOME/Caldrine/Caldrine.conf, usually ~/.config/Caldrine/Caldrine.conf): the data files'
// folder, the grids' character height, the main window's geometry and splitter, and the charts' units.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

namespace Settings {

// The one settings file; every reader and writer of a setting goes through it.
std::unique_ptr<QSettings> Store();

// The folder the data-file dialogs open in: that of the last data file saved or opened, else "Caldrine"
// under the user's documents folder, which need not exist yet.
QString DataFolder();

// The folder a save dialog opens in. Problem is empty when Path is the data folder, created if it was
// missing; otherwise it says why the data folder could not be made and Path is the home folder.
struct TPreparedFolder {
    QString Path;
    QString Problem;
};
TPreparedFolder PrepareDataFolder();

// Remembers the folder of a data file that was saved or opened.
void RememberDataFile(const QString& fileName);

// The grids' character height in pixels; fallback when none is stored or the stored one is unusable.
int FontHeight(int fallback);
void SetFontHeight(int height);

QByteArray WindowGeometry();
void SetWindowGeometry(const QByteArray& geometry);
QByteArray SplitterState();
void SetSplitterState(const QByteArray& state);

} // namespace Settings
