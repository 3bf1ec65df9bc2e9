// The program's entry point: the application object, the five windows and the event loop.
#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"

int main(int argc, char** argv) {
    TCaldrineApplication application(argc, argv);
    // Closing the main window ends the program, whatever other window is still open.
    application.setQuitOnLastWindowClosed(false);
    TForms forms;
    QObject::connect(forms.Main.get(), &TMainForm::Closed, &application, &QCoreApplication::quit);
    forms.Main->show();
    return application.exec();
}
