// Entry point of every window test: the program's own application object, on the offscreen platform, around
// GoogleTest, with a home and a settings folder of the test program's own.
#include "ui/Application.h"
#include "ui/ReceiverControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application object, which reads them once: the user's settings file and documents
    // folder are never touched, and test programs running side by side never share theirs.
    const QTemporaryDir user;
    if (!user.isValid() || !QDir(user.path()).mkpath(QStringLiteral("home")) ||
        !QDir(user.path()).mkpath(QStringLiteral("config"))) {
        std::fputs("cannot make a private home folder for the tests\n", stderr);
        return 1;
    }
    qputenv("HOME", QFile::encodeName(user.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    // The program's application class, so that exceptions leaving event handlers reach its error report.
    TCaldrineApplication app(argc, argv);
    // Main windows start no decoder unless a test asks for one.
    DecoderStarter() = nullptr;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
