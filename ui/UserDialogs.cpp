// The program's message boxes and file dialogs, and the switch that lets tests answer them instead.
#include "ui/UserDialogs.h"

#include "sounding/OutputGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Answers the dialog interface with Qt's own modal boxes and file dialogs, and decides at run time
// whether those or an installed replacement are used. UserDialogs() reads the InstalledDialogs
// pointer on every call, so a switch made through SetUserDialogs takes effect at the next call.
// Each file chooser configures a QFileDialog and passes it to ChosenFile, which runs it and turns
// a cancel into an empty string. ChooseFileToWrite sits on top, repeating a caller's chooser until
// the name passes the overwrite check or comes back empty.
class TQtUserDialogs : public IUserDialogs {
public:
    void Information(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QCoreApplication::applicationName(), text);
    }

    bool Confirm(QWidget* parent, const QString& text) override {
        // No is the default button, so a bare Enter declines; any result other than Yes counts as
        // false.
        return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
    }

    QString ChooseNewDataFile(QWidget* parent, const QString& folder, const QString& proposedName) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(ExistingFolder(folder));
        dialog.selectFile(proposedName);
        // Added inside the dialog, so that the question before overwriting is about the file then written.
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return ChosenFile(dialog);
    }

    QString ChooseSavedDataFile(QWidget* parent, const QString& folder) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(ExistingFolder(folder));
        dialog.setNameFilter(QStringLiteral("Text files (*.txt *.TXT)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return ChosenFile(dialog);
    }

    QString ChooseFileToRead(QWidget* parent, const QString& caption, const QString& start,
                             const QString& filter) override {
        QFileDialog dialog(parent, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QFileInfo file(start);
        // A start that names an existing file opens its folder, with the file selected below:
        // "/data/a.txt" opens "/data". If that file is gone, the path is no folder either, so the
        // dialog opens in the home folder.
        dialog.setDirectory(ExistingFolder(file.isFile() ? file.absolutePath() : start));
        if (file.isFile())
            dialog.selectFile(file.absoluteFilePath());
        return ChosenFile(dialog);
    }

    QString ChooseExportFile(QWidget* parent, const QString& caption, const QString& proposedName,
                             const QString& filter) override {
        QFileDialog dialog(parent, caption, proposedName, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // "CSV files (*.csv)" gives "csv".
        const qsizetype dot = filter.lastIndexOf(QLatin1Char('.'));
        // Takes what follows the last dot and drops the closing bracket, so the filter must end in
        // an extension and ")". With several patterns the last one wins: "Data (*.csv *.txt)"
        // gives "txt".
        dialog.setDefaultSuffix(filter.mid(dot + 1).chopped(1));
        return ChosenFile(dialog);
    }

private:
    // A folder that is not there would leave the dialog in the working folder.
    static QString ExistingFolder(const QString& folder) {
        return QFileInfo(folder).isDir() ? folder : QDir::homePath();
    }

    static QString ChosenFile(QFileDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

TQtUserDialogs RealDialogs;
IUserDialogs* InstalledDialogs = nullptr;

} // namespace

IUserDialogs& QtUserDialogs() {
    return RealDialogs;
}

IUserDialogs& UserDialogs() {
    return InstalledDialogs != nullptr ? *InstalledDialogs : RealDialogs;
}

void SetUserDialogs(IUserDialogs* dialogs) {
    InstalledDialogs = dialogs;
}

QString ChooseFileToWrite(QWidget* parent, const std::vector<std::string>& flightFiles,
                          const std::function<QString()>& choose) {
    // Ends only on an empty or an accepted name, so a scripted chooser must eventually return one
    // of them.
    while (true) {
        QString chosen = choose();
        if (chosen.isEmpty())
            return chosen;
        // The check gets the name in the byte encoding used for file names, while its answer is
        // read back as UTF-8. An empty answer means the file may be written.
        const std::string refusal = OverwriteRefusal(QFile::encodeName(chosen).toStdString(), flightFiles);
        if (refusal.empty())
            return chosen;
        UserDialogs().Error(parent,
                            QString::fromUtf8(refusal.data(), static_cast<qsizetype>(refusal.size())) +
                                QStringLiteral(" Please choose another name."));
    }
}
