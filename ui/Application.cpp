// The application object and the error report that catches what event handlers let through.
#include "ui/Application.h"

#include "ui/Defs.h"
#include "ui/EventHandler.h"
#include "ui/UserDialogs.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <exception>

namespace {

// The windows are laid out for Tahoma. Debian ships a metric-compatible Tahoma with its Windows
// compatibility fonts (package fonts-wine) outside the font configuration, so it is added here when
// the system does not already offer the family.
void AddTahomaWhereMissing() {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
}

} // namespace

TCaldrineApplication::TCaldrineApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    AddTahomaWhereMissing();
    setFont(TahomaPixels(11));
}

bool TCaldrineApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportHandlerError(std::current_exception());
    }
    return false;
}

void ReportUncaughtError(const QString& message) {
    UserDialogs().Error(QApplication::activeWindow(), message);
}

QFont TahomaPixels(int pixels) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}
