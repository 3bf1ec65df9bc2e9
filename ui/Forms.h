// The program's five windows: one instance each, created in a fixed order and wired to one another.
#pragma once

#include <memory>

class TMainForm;
class TConfigureFlightForm;
class TAutoConfigureForm;
class TManualConfigureForm;
class TAboutForm;

// Owns the five windows. Creates them in the order main window, flight dialog, automatic dialog,
// manual dialog, About box (each window's FormCreate runs as it is created), then hands each window
// the others it opens or serves. Nothing else reaches a window except through its owner.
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
