// The real data-file dialogs, driven as a user does: where they open, and the name a typed name becomes.
#include "ui/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the modal windows as they come: types Typed into the file dialog and accepts it (or cancels it
// when Typed is empty), answers Yes to any question and records its text. Gives up after a few seconds, so a
// dialog that never closes fails the test instead of hanging it.
class TUser {
public:
    explicit TUser(QString typed) : Typed(std::move(typed)) {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { Act(); });
        Timer.start();
    }

    QString Folder;   // where the file dialog was when it came up
    QString Proposed; // the name it proposed
    QStringList Questions;

private:
    void Act() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Questions << box->text();
            // The static boxes report the button clicked, not the dialog's result.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes != nullptr)
                yes->click();
            else
                box->close();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && !Answered) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            Answered = true;
            Folder = dialog->directory().absolutePath();
            Proposed = name->text();
            if (Typed.isEmpty()) {
                dialog->reject();
                return;
            }
            name->setText(Typed);
            // As the Save or Open button does (QFileDialog keeps its override out of reach), from the event
            // loop: a question it asks runs a loop of its own, in which this timer must tick again.
            QMetaObject::invokeMethod(
                dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
        } else if (++Ticks > 250 && modal != nullptr) {
            ADD_FAILURE() << "a dialog stayed open";
            modal->close();
        }
    }

    QString Typed; // empty: cancel
    bool Answered = false;
    QTimer Timer;
    int Ticks = 0;
};

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString InFolder(const QString& name) const { return QDir(Folder.path()).filePath(name); }
    void MakeFile(const QString& name) {
        QFile file(InFolder(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir Folder;
};

} // namespace

TEST_F(FileDialogsTest, SaveOpensInTheFolderAndABareNameGetsTxt) {
    TUser user(QStringLiteral("flight2"));
    const QString chosen = QtUserDialogs().ChooseNewDataFile(nullptr, Folder.path(),
                                                             QStringLiteral("Ulvane_Mar_07_2009_1405.txt"));
    EXPECT_EQ(user.Folder, Folder.path());
    EXPECT_EQ(user.Proposed, QStringLiteral("Ulvane_Mar_07_2009_1405.txt"));
    EXPECT_EQ(chosen, InFolder(QStringLiteral("flight2.txt")));
    EXPECT_TRUE(user.Questions.isEmpty());
}

TEST_F(FileDialogsTest, OverwriteQuestionNamesTheFileThatWillBeWritten) {
    MakeFile(QStringLiteral("flight2.txt"));
    TUser user(QStringLiteral("flight2"));
    const QString chosen = QtUserDialogs().ChooseNewDataFile(nullptr, Folder.path(), QStringLiteral("x.txt"));
    ASSERT_EQ(user.Questions.size(), 1);
    EXPECT_TRUE(user.Questions.first().contains(QStringLiteral("flight2.txt")))
        << user.Questions.first().toStdString();
    EXPECT_EQ(chosen, InFolder(QStringLiteral("flight2.txt")));
}

TEST_F(FileDialogsTest, OpenFindsWhatSaveWroteAndAMissingFolderMeansHome) {
    MakeFile(QStringLiteral("flight2.txt"));
    TUser user(QStringLiteral("flight2"));
    EXPECT_EQ(QtUserDialogs().ChooseSavedDataFile(nullptr, Folder.path()),
              InFolder(QStringLiteral("flight2.txt")));
    EXPECT_EQ(user.Folder, Folder.path());

    TUser elsewhere{QString()};
    QtUserDialogs().ChooseSavedDataFile(nullptr, InFolder(QStringLiteral("gone")));
    EXPECT_EQ(elsewhere.Folder, QDir::homePath());
}
