// Dialogs that tests answer in advance, recording every box the program showed.
#pragma once

#include "ui/UserDialogs.h"

#include <QString>
#include <QStringList>
#include <deque>

class ScriptedDialogs : public IUserDialogs {
public:
    ScriptedDialogs() { SetUserDialogs(this); }
    ~ScriptedDialogs() override { SetUserDialogs(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers for the next questions and file choosers, in order; an empty file name cancels.
    std::deque<bool> ConfirmAnswers;
    std::deque<QString> NewFileAnswers;
    std::deque<QString> SavedFileAnswers;
    std::deque<QString> ExportFileAnswers;
    std::deque<QString> ReadFileAnswers;

    // What the program showed, in order.
    QStringList Informations;
    QStringList Confirmations;
    QStringList Errors;
    QStringList ProposedNames;
    // The folders the data-file dialogs were opened in.
    QStringList NewFileFolders;
    QStringList SavedFileFolders;
    QStringList ExportCaptions;
    QStringList ReadFileStarts; // where the open dialogs for other files began

    void Information(QWidget*, const QString& text) override { Informations << text; }
    bool Confirm(QWidget*, const QString& text) override {
        Confirmations << text;
        return Next(ConfirmAnswers, false);
    }
    void Error(QWidget*, const QString& text) override { Errors << text; }
    QString ChooseNewDataFile(QWidget*, const QString& folder, const QString& proposedName) override {
        NewFileFolders << folder;
        ProposedNames << proposedName;
        return Next(NewFileAnswers, QString());
    }
    QString ChooseSavedDataFile(QWidget*, const QString& folder) override {
        SavedFileFolders << folder;
        return Next(SavedFileAnswers, QString());
    }
    QString ChooseFileToRead(QWidget*, const QString&, const QString& start, const QString&) override {
        ReadFileStarts << start;
        return Next(ReadFileAnswers, QString());
    }
    QString ChooseExportFile(QWidget*, const QString& caption, const QString& proposedName,
                             const QString&) override {
        ExportCaptions << caption;
        ProposedNames << proposedName;
        return Next(ExportFileAnswers, QString());
    }

private:
    template <typename T>
    static T Next(std::deque<T>& answers, T fallback) {
        if (answers.empty())
            return fallback;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
