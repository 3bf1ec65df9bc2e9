// Creates the program's five windows in their fixed order and wires them to one another.
#include "ui/Forms.h"

#include "ui/FormAbout.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/FormManualConfigure.h"
#include "ui/FormShare.h"

TForms::TForms() {
    Main = std::make_unique<TMainForm>();
    ConfigureFlight = std::make_unique<TConfigureFlightForm>();
    AutoConfigure = std::make_unique<TAutoConfigureForm>();
    ManualConfigure = std::make_unique<TManualConfigureForm>();
    About = std::make_unique<TAboutForm>();

    Main->SetDialogs({ConfigureFlight.get(), AutoConfigure.get(), About.get()});
    ConfigureFlight->SetSubDialogs(*AutoConfigure, *ManualConfigure);
    ConfigureFlight->CentreOn(Main.get());
    AutoConfigure->CentreOn(Main.get());
    ManualConfigure->CentreOn(Main.get());
    About->CentreOn(Main.get());
    InstallShareMenu(*Main);
}

TForms::~TForms() {
    // The dialogs go first: they hold handlers bound to the main window.
    About.reset();
    ManualConfigure.reset();
    AutoConfigure.reset();
    ConfigureFlight.reset();
    Main.reset();
}
