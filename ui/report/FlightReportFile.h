// A flight's report as a file: the charts as the Charts window draws them (in the units and with the
// reference the user chose), the title block, and the paper the locale uses.
#pragma once

#include "report/FlightReport.h"
#include "ui/FlightExport.h"

#include <iosfwd>
#include <string>

// Writes the flight's report to path whole or not at all; EExportError says why it was not written.
void WriteFlightReport(const std::string& path, const TFlightToExport& flight, const TReportTitle& title);

// The title block as last typed: the place and the class; the date and the notes belong to one report.
TReportTitle RememberedReportTitle();
void RememberReportTitle(const TReportTitle& title);

// `caldrine --report`: loads the data file and writes its report with the remembered title block and
// the request's fields over it. The exit status: 0 written, 1 not (the reason on err).
int RunReportCommand(const TReportRequest& request, std::ostream& err);
