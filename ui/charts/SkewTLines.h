// The background of the thermodynamic diagram: its families of lines and the names written on them.
#pragma once

#include "sounding/DisplayUnits.h"
#include "ui/charts/SkewTFrame.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <vector>

inline const QColor IsothermColour(150, 150, 150);
inline const QColor IsobarColour(170, 170, 170);
inline const QColor DryAdiabatColour(205, 130, 40);
inline const QColor MoistAdiabatColour(40, 150, 70);
inline const QColor MixingRatioColour(150, 90, 190);

// The name of one background line written on the diagram, in the line's colour, where the line runs.
struct TSkewTLineLabel {
    QString Text;
    QRectF Box;
    QColor Colour;
};

// The user's decimal point, without group separators, which only clutter axis labels.
QString DiagramNumber(double value, int decimals);

// The labelled isobars in hPa for the unit shown.
std::vector<double> PressureLabels(const TDisplayUnits& units);

// Draws a polyline cut at the box's edges by its geometry: an SVG file ignores a painter's clipping,
// so a saved diagram would otherwise spill over its axes and labels.
void DrawClipped(QPainter& painter, const QPolygonF& line, const QRectF& box);

// The isotherms and isobars, the dry and moist adiabats and the mixing-ratio lines, each family in
// its own pen; the caller's clipping keeps them inside the plot on the screen.
void DrawLineFamilies(QPainter& painter, const TSkewTFrame& frame, const TDisplayUnits& units);

// Where the names of the lines go: inside the plot, apart from each other and from the legend; a
// line without room for its name goes unnamed.
std::vector<TSkewTLineLabel> PlaceLineLabels(const TSkewTFrame& frame, const TDisplayUnits& units,
                                             const QRectF& legend, const QFont& font);
void DrawLineLabels(QPainter& painter, const std::vector<TSkewTLineLabel>& labels, const QFont& font);
