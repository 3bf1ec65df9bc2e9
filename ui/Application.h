// The program's application object: its title, its font and the application-wide error report.
#pragma once

#include <QApplication>
#include <QFont>

class TCaldrineApplication : public QApplication {
    Q_OBJECT

public:
    TCaldrineApplication(int& argc, char** argv);

    // The last resort for an exception that leaves an event handler without a handler of its own
    // (ui/EventHandler.h): it is shown in an error box with its message, and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error box with the message of an exception that no handler caught.
void ReportUncaughtError(const QString& message);

// Tahoma at a character height in pixels, the font the windows are laid out for (8 pt is 11 px).
QFont TahomaPixels(int pixels);
