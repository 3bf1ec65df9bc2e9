// The program-wide names of the five windows; TForms sets and clears them.
#include "ui/Forms.h"

TMainForm* MainForm = nullptr;
TConfigureFlightForm* ConfigureFlightForm = nullptr;
TAutoConfigureForm* AutoConfigureForm = nullptr;
TManualConfigureForm* ManualConfigureForm = nullptr;
TAboutForm* AboutForm = nullptr;
