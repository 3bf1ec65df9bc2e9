// The program's entry point: the command line, the application object, the five windows and the event loop.
#include "cli/CommandLine.h"
#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/report/FlightReportFile.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Help, the version, headless capture and the commands on saved flights need no display, so they
    // run before the application object exists.
    if (const auto status = RunWithoutWindow({argv, argv + argc}, std::cout, std::cerr))
        return *status;
    // The report draws with the toolkit but shows nothing: it needs no display.
    if (const auto report = RequestedReport({argv, argv + argc})) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        TCaldrineApplication application(argc, argv);
        return RunReportCommand(*report, std::cerr);
    }
    TCaldrineApplication application(argc, argv);
    if (const auto status = RejectLeftoverArguments({argv, argv + argc}, std::cerr))
        return *status;
    // Closing the main window ends the program, whatever other window is still open.
    TCaldrineApplication::setQuitOnLastWindowClosed(false);
    TForms forms;
    QObject::connect(forms.Main.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
    forms.Main->show();
    return TCaldrineApplication::exec();
}
