// Glyphs drawn in code for the dialogs' OK, Cancel and Retry buttons.
#include "ui/GlyphButton.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace {

constexpr int GlyphSize = 16;

void PaintCheckMark(QPainter& painter, const QColor& color) {
    painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF stroke[] = {{3.0, 8.5}, {6.5, 12.0}, {13.0, 4.0}};
    painter.drawPolyline(stroke, 3);
}

void PaintCross(QPainter& painter, const QColor& color) {
    painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4.0, 4.0), QPointF(12.0, 12.0));
    painter.drawLine(QPointF(12.0, 4.0), QPointF(4.0, 12.0));
}

// One arc of the circle around the glyph's centre, running anticlockwise from startDegrees over
// spanDegrees, with an arrowhead at its end pointing onwards.
void PaintArrowArc(QPainter& painter, const QColor& color, double startDegrees, double spanDegrees) {
    const QRectF circle(3.0, 3.0, 10.0, 10.0);
    QPainterPath arc;
    arc.arcMoveTo(circle, startDegrees);
    arc.arcTo(circle, startDegrees, spanDegrees);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);

    const double end = (startDegrees + spanDegrees) * std::numbers::pi / 180.0;
    const QPointF tip = arc.currentPosition();
    // Screen y grows downwards, so anticlockwise travel at angle a heads along (-sin a, -cos a).
    const QPointF ahead(-std::sin(end), -std::cos(end));
    const QPointF outward(std::cos(end), -std::sin(end));
    const QPolygonF head{tip + ahead * 2.5, tip - ahead * 1.0 + outward * 2.8,
                         tip - ahead * 1.0 - outward * 2.8};
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(head);
}

void PaintCirclingArrows(QPainter& painter, const QColor& color) {
    PaintArrowArc(painter, color, 20.0, 135.0);
    PaintArrowArc(painter, color, 200.0, 135.0);
}

void PaintGlyph(QPainter& painter, TGlyph glyph, const QColor& color) {
    switch (glyph) {
    case TGlyph::CheckMark:
        PaintCheckMark(painter, color);
        break;
    case TGlyph::Cross:
        PaintCross(painter, color);
        break;
    case TGlyph::CirclingArrows:
        PaintCirclingArrows(painter, color);
        break;
    }
}

QColor GlyphColor(TGlyph glyph) {
    return glyph == TGlyph::Cross ? QColor(220, 0, 0) : QColor(0, 140, 0);
}

} // namespace

QPixmap DrawGlyph(TGlyph glyph, bool enabled) {
    QPixmap pixmap(GlyphSize, GlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (enabled) {
        PaintGlyph(painter, glyph, GlyphColor(glyph));
    } else {
        // The greyed form: a white highlight one pixel down and right under a grey shape.
        painter.translate(1.0, 1.0);
        PaintGlyph(painter, glyph, Qt::white);
        painter.translate(-1.0, -1.0);
        PaintGlyph(painter, glyph, QColor(128, 128, 128));
    }
    return pixmap;
}

TGlyphButton::TGlyphButton(const QString& text, TGlyph glyph, QWidget* parent) : QPushButton(text, parent) {
    QIcon icon;
    icon.addPixmap(DrawGlyph(glyph, true), QIcon::Normal);
    icon.addPixmap(DrawGlyph(glyph, false), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(GlyphSize, GlyphSize));
}
