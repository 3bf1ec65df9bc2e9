// The program's entry point: the command line, the application object, the five windows and the event loop.
#include "capture/Headless.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"

#include <iostream>
#include <string>
#include <vector>

#include "sounding/CommandLine.h"

int main(int argc, char** argv) {
    // Capture at a launch site needs no display; it answers its own --help.
    if (IsHeadlessCommand(argc, argv))
        return RunHeadless(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    // --help, --version and the export commands run without a display, so they come before the
    // application object.
    if (const auto status = AnswerInformationOption({argv, argv + argc}, std::cout))
        return *status;
    if (const auto status =
            RunSoundingCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    TCaldrineApplication application(argc, argv);
    if (const auto status = RejectLeftoverArguments({argv, argv + argc}, std::cerr))
        return *status;
    // Closing the main window ends the program, whatever other window is still open.
    application.setQuitOnLastWindowClosed(false);
    TForms forms;
    QObject::connect(forms.Main.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
    forms.Main->show();
    return application.exec();
}
