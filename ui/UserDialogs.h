// Every message box and file dialog of the program goes through this interface, so tests can answer them.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // An information box with OK, captioned with the application title.
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true only for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // An error box with the error icon and OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // The save dialog for a new data file: opens in folder, proposes the name, asks before overwriting,
    // no filter; a name typed without an extension gets ".txt", so that the open dialog finds the file
    // again. Empty when cancelled.
    virtual QString ChooseNewDataFile(QWidget* parent, const QString& folder,
                                      const QString& proposedName) = 0;
    // The open dialog for a saved data file, opening in folder: "Text files (*.txt)", default extension
    // "txt", the file must exist. Empty when cancelled.
    virtual QString ChooseSavedDataFile(QWidget* parent, const QString& folder) = 0;
    // The open dialog for another file to read: the caption, the folder or file to start from (the home
    // folder when empty or gone), the filters (";;" between them); the file must exist. Empty when cancelled.
    virtual QString ChooseFileToRead(QWidget* parent, const QString& caption, const QString& start,
                                     const QString& filter) = 0;
    // The save dialog for an export: the caption, the proposed name, one filter whose extension a
    // name typed without one gets; asks before overwriting. Empty when cancelled.
    virtual QString ChooseExportFile(QWidget* parent, const QString& caption, const QString& proposedName,
                                     const QString& filter) = 0;
};

// The dialogs in use: the real boxes unless a test installed its own.
IUserDialogs& UserDialogs();
// The real boxes and dialogs, whatever is installed.
IUserDialogs& QtUserDialogs();
// Installs dialogs that the caller keeps alive; nullptr returns to the real boxes.
void SetUserDialogs(IUserDialogs* dialogs);

// Asks through choose until it names a file that may be written without destroying a flight (see
// OverwriteRefusal: flightFiles are the data files being captured and shown), showing each refusal
// in an error box so that the user can pick another name. Empty when the user cancels.
QString ChooseFileToWrite(QWidget* parent, const std::vector<std::string>& flightFiles,
                          const std::function<QString()>& choose);
