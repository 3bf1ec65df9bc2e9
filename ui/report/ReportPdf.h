// Drawing a flight report onto PDF pages: its text in the application's font, embedded in the file,
// and the charts as vectors, drawn by the charts themselves.
#pragma once

#include "report/FlightReport.h"

#include <QByteArray>
#include <QPageSize>
#include <functional>
#include <map>

class QCPPainter;
class QLocale;
class QSize;

// Draws one chart at a size (in pixels of a screen) from the painter's origin, as the charts' DrawTo do.
using TChartDrawer = std::function<void(QCPPainter& painter, const QSize& size)>;
using TReportCharts = std::map<TReportBlock, TChartDrawer>;

// Letter where the locale measures in US units, A4 elsewhere.
QPageSize ReportPageSize(const QLocale& locale);

// The report as a PDF document; empty when it could not be drawn. A chart block without a drawer
// is left out.
QByteArray DrawReportPdf(const TFlightReport& report, const TReportCharts& charts, const QPageSize& pageSize);
