// Creates the program's five windows in their fixed order and publishes them under their names.
#include "ui/Forms.h"

#include "ui/FormAbout.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/FormManualConfigure.h"

namespace {

void ClearNames() {
    AboutForm = nullptr;
    ManualConfigureForm = nullptr;
    AutoConfigureForm = nullptr;
    ConfigureFlightForm = nullptr;
    MainForm = nullptr;
}

} // namespace

TForms::TForms() {
    try {
        // Each name is published as soon as its window exists, so later windows can reach earlier ones.
        Main = std::make_unique<TMainForm>();
        MainForm = Main.get();
        ConfigureFlight = std::make_unique<TConfigureFlightForm>();
        ConfigureFlightForm = ConfigureFlight.get();
        AutoConfigure = std::make_unique<TAutoConfigureForm>();
        AutoConfigureForm = AutoConfigure.get();
        ManualConfigure = std::make_unique<TManualConfigureForm>();
        ManualConfigureForm = ManualConfigure.get();
        About = std::make_unique<TAboutForm>();
        AboutForm = About.get();
    } catch (...) {
        ClearNames();
        throw;
    }
}

TForms::~TForms() {
    // The dialogs go first: they hold handlers bound to the main window. The names stay valid until
    // every window is gone.
    About.reset();
    ManualConfigure.reset();
    AutoConfigure.reset();
    ConfigureFlight.reset();
    Main.reset();
    ClearNames();
}
