// The program's five windows: one instance each, created in a fixed order and reachable by name.
#pragma once

#include <memory>

class TMainForm;
class TConfigureFlightForm;
class TAutoConfigureForm;
class TManualConfigureForm;
class TAboutForm;

// The instances, valid while a TForms lives; the windows use them to reach one another.
extern TMainForm* MainForm;
extern TConfigureFlightForm* ConfigureFlightForm;
extern TAutoConfigureForm* AutoConfigureForm;
extern TManualConfigureForm* ManualConfigureForm;
extern TAboutForm* AboutForm;

// Owns the five windows. Creates them in the order main window, flight dialog, automatic dialog,
// manual dialog, About box (each window's FormCreate runs as it is created), publishes them under
// their names, and on destruction releases them and clears the names again.
class TForms {
public:
    TForms();
    ~TForms();
    TForms(const TForms&) = delete;
    TForms& operator=(const TForms&) = delete;

    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TConfigureFlightForm> ConfigureFlight;
    std::unique_ptr<TAutoConfigureForm> AutoConfigure;
    std::unique_ptr<TManualConfigureForm> ManualConfigure;
    std::unique_ptr<TAboutForm> About;
};
