// The report of exceptions that event handlers raise.
#include "ui/EventHandler.h"

#include "ui/Application.h"

#include <QString>
#include <stdexcept>

// Rethrows the captured exception so that its type can select the message: what() read as UTF-8,
// or a fixed text for anything not derived from std::exception.
void ReportHandlerError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        ReportUncaughtError(QString::fromUtf8(raised.what()));
    } catch (...) {
        ReportUncaughtError(QStringLiteral("Unknown error"));
    }
}
