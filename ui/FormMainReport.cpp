// The main window's flight report: the flight of the page shown, through the report's dialog.
#include "ui/FormMain.h"

#include "ui/report/ReportDialog.h"

TFlightToExport TMainForm::ShownFlight() const {
    if (SavedFlightShown())
        return {FSavedFlight.Sounding, FSavedFlight.Path, FSavedFlight.ModelName,
                FSavedFlight.LaunchElevation};
    return {LiveSounding(), DataFileName(), FlightConfig().GetModelName(), LaunchElevation()};
}

void TMainForm::ReportMenuItemClick() {
    OpenFlightReport(this, {[this] { return ShownFlight(); }, [this] { return FlightFiles(); }});
}
