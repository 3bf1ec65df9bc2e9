// The application object and the error report that catches what event handlers let through.
#include "ui/Application.h"

#include "ui/Defs.h"
#include "ui/UserDialogs.h"

#include <QFont>
#include <exception>

TCaldrineApplication::TCaldrineApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
}

bool TCaldrineApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportUncaughtError(QString::fromUtf8(error.what()));
    } catch (...) {
        ReportUncaughtError(QStringLiteral("Unknown error"));
    }
    return false;
}

void ReportUncaughtError(const QString& message) {
    UserDialogs().Error(QApplication::activeWindow(), message);
}
