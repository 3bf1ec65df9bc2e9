// The program's message boxes and file dialogs, and the switch that lets tests answer them instead.
#include "ui/UserDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

class TQtUserDialogs : public IUserDialogs {
public:
    void Information(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QCoreApplication::applicationName(), text);
    }

    bool Confirm(QWidget* parent, const QString& text) override {
        return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
    }

    QString ChooseNewDataFile(QWidget* parent, const QString& proposedName) override {
        // Qt's save dialog asks before an existing file is overwritten; without a filter or a default
        // suffix a name typed without an extension is used as typed.
        return QFileDialog::getSaveFileName(parent, QString(), proposedName);
    }

    QString ChooseSavedDataFile(QWidget* parent) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Text files (*.txt *.TXT)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

    QString ChooseExportFile(QWidget* parent, const QString& caption, const QString& proposedName,
                             const QString& filter) override {
        QFileDialog dialog(parent, caption, proposedName, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // "CSV files (*.csv)" gives "csv".
        const qsizetype dot = filter.lastIndexOf(QLatin1Char('.'));
        dialog.setDefaultSuffix(filter.mid(dot + 1).chopped(1));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

TQtUserDialogs RealDialogs;
IUserDialogs* InstalledDialogs = nullptr;

} // namespace

IUserDialogs& UserDialogs() {
    return InstalledDialogs != nullptr ? *InstalledDialogs : RealDialogs;
}

void SetUserDialogs(IUserDialogs* dialogs) {
    InstalledDialogs = dialogs;
}
