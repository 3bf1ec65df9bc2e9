// Drawing the thermodynamic diagram and reading values off it under the pointer.
#include "ui/charts/SkewTDiagram.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Draws a flight's temperature and dew point over a pressure-temperature background, on screen or
// onto another device, and turns a pointer position back into values. Frame() is the shared
// geometry: painting, saving and hover text each compute it afresh from the size, the font, the
// levels and the skew. On screen the costly background is kept in a pixmap until something it
// depends on changes, while references, traces and marks are drawn over it at each paint. Setters
// therefore either drop the pixmap through Invalidate() or, when only the upper layers change,
// just ask for a repaint. NaN stands for a missing value throughout: it breaks a line or hides a
// mark.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const QColor TemperatureColour(214, 39, 40);
const QColor DewPointColour(31, 119, 180);
const QColor TropopauseColour(120, 40, 120);

} // namespace

TSkewTDiagram::TSkewTDiagram(QWidget* parent)
    : QWidget(parent), TropopausePressure(NaN), TropopauseAltitude(NaN), LclPressure(NaN),
      LclTemperature(NaN) {
    // Without tracking, Qt sends move events only while a button is held, and the hover text would
    // not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(360, 360);
    // Qt then skips erasing the widget before a paint, so paintEvent has to cover every pixel; the
    // white fill in DrawBackground spans the whole widget for this.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The skew tilts the background's lines as well as the traces, so a change drops the pixmap.
// Setting the same kind again costs nothing.
void TSkewTDiagram::SetEmagram(bool emagram) {
    const double skew = emagram ? 0.0 : 1.0;
    if (skew == Skew)
        return;
    Skew = skew;
    Invalidate();
}

// Units reach the cached background through the axis labels, the line families and the legend, so
// a repaint alone would leave old numbers beside the new traces.
void TSkewTDiagram::SetUnits(const TDisplayUnits& units) {
    if (units == Units)
        return;
    Units = units;
    Invalidate();
}

// Empties the flight but keeps the reference soundings.
void TSkewTDiagram::ClearLevels() {
    Trace.clear();
    // NaN marks fail the isfinite tests in DrawMarks, so the old tropopause and LCL disappear with
    // the levels.
    SetMarks(NaN, NaN, NaN, NaN);
    // 1050 is the starting value that AppendLevels lowers from. If no level went below it, the
    // background is kept.
    if (LowestPressure != 1050.0) {
        LowestPressure = 1050.0;
        Invalidate();
    }
    update();
}

// Adds to the levels already there and compares the frame before and after, so that a growing
// flight does not redraw the background at every batch.
void TSkewTDiagram::AppendLevels(const std::vector<TSkewTLevel>& levels) {
    // Must be taken before the loop, since Frame() reads both Trace and LowestPressure.
    const TSkewTFrame before = Frame(size());
    for (const TSkewTLevel& level : levels) {
        Trace.push_back(level);
        // The order of the arguments matters: std::min returns its first one when the comparison
        // fails, so a level with a NaN pressure leaves LowestPressure as it was.
        LowestPressure = std::min(LowestPressure, level.Pressure);
    }
    // The background only changes when the flight climbs past the diagram's top or leaves its range.
    const TSkewTFrame after = Frame(size());
    if (after.TopPressure != before.TopPressure || after.LeftTemperature != before.LeftTemperature ||
        after.RightTemperature != before.RightTemperature)
        Invalidate();
    update();
}

// Pressures place the marks and the altitude only feeds the tropopause label. Marks are not part
// of the cached background, so a repaint is enough.
void TSkewTDiagram::SetMarks(double tropopausePressure, double tropopauseAltitude, double lclPressure,
                             double lclTemperature) {
    TropopausePressure = tropopausePressure;
    TropopauseAltitude = tropopauseAltitude;
    LclPressure = lclPressure;
    LclTemperature = lclTemperature;
    update();
}

// A null pixmap is the sign for paintEvent to draw the background again; several calls before the
// next paint cost one redraw.
void TSkewTDiagram::Invalidate() {
    Background = QPixmap();
    update();
}

// Leaves room around the plot for labels in the widget's font. With a font height of 16 and a size
// of 600 by 500, the plot starts 28 from the top and is 500 - 44 - 16 - 12 = 428 high, which
// leaves 44 below it for the isotherm numbers and the axis title.
TSkewTFrame TSkewTDiagram::Frame(const QSize& size) const {
    TSkewTFrame frame;
    const QFontMetricsF metrics(font());
    // Room for the widest pressure label, plus one text height for the title that runs upwards
    // along the edge.
    const double left = metrics.horizontalAdvance(QStringLiteral("00.00")) + metrics.height() + 14;
    const double bottom = 2 * metrics.height() + 12;
    frame.Plot = QRectF(left, metrics.height() + 12, size.width() - left - 12,
                        size.height() - bottom - metrics.height() - 12);
    frame.TopPressure = DiagramTopPressure(LowestPressure);
    frame.Skew = Skew;
    if (Skew == 0.0) {
        // Without the skew the cold upper air needs a wider range to the left.
        frame.LeftTemperature = -90.0;
        frame.RightTemperature = 40.0;
    }
    FitTemperatures(frame, frame.Box(), Trace);
    return frame;
}

void TSkewTDiagram::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No update() is needed here, as Qt paints a resized widget anyway.
    Background = QPixmap();
}

void TSkewTDiagram::paintEvent(QPaintEvent*) {
    const TSkewTFrame frame = Frame(size());
    const qreal ratio = devicePixelRatioF();
    if (Background.isNull()) {
        // The pixmap is sized in device pixels: 400 by 400 at a ratio of 1.5 becomes 600 by 600.
        // Setting the ratio on it lets the drawing code go on using the widget's coordinates while
        // the lines stay sharp.
        Background = QPixmap(size() * ratio);
        Background.setDevicePixelRatio(ratio);
        QPainter backgroundPainter(&Background);
        DrawBackground(backgroundPainter, frame, size());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, Background);
    // The order is the stacking: references lie under the flight's traces, and marks on top of
    // both.
    DrawReferences(painter, frame);
    DrawTraces(painter, frame);
    DrawMarks(painter, frame);
}

void TSkewTDiagram::DrawTo(QPaintDevice& device, const QSize& size) const {
    QPainter painter(&device);
    DrawTo(painter, size);
}

// Draws the same layers as paintEvent but bypasses the pixmap, so a vector device receives real
// lines and text, and the widget's cached background is untouched.
void TSkewTDiagram::DrawTo(QPainter& painter, const QSize& size) const {
    const TSkewTFrame frame = Frame(size);
    painter.save();
    // A painter from outside brings its own font, while Frame() and LegendBox() measure with the
    // widget's.
    painter.setFont(font());
    DrawBackground(painter, frame, size);
    DrawReferences(painter, frame);
    DrawTraces(painter, frame);
    DrawMarks(painter, frame);
    painter.restore();
}

void TSkewTDiagram::DrawBackground(QPainter& painter, const TSkewTFrame& frame, const QSize& size) const {
    // Counts the copies made by DrawTo as well as the redraws for the screen.
    ++BackgroundDraws;
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Set before save(), so that it still holds for the labels, axes and legend after restore().
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip applies to the line families only; the axis numbers and titles lie outside the plot
    // and would be cut off by it.
    painter.save();
    painter.setClipRect(frame.Plot);
    DrawLineFamilies(painter, frame, Units);
    painter.restore();
    DrawLineLabels(painter, LineLabels(frame), LabelFont());
    DrawAxes(painter, frame);
    DrawLegend(painter, frame);
}

QFont TSkewTDiagram::LabelFont() const {
    // The size the font really has: a font may be given in points or in pixels.
    QFont small = font();
    // Multiplying first keeps the integer division useful: 16 gives 80 / 6 = 13. A size of 10
    // would give 8 and is raised to 9, the smallest used.
    small.setPixelSize(std::max(9, QFontInfo(font()).pixelSize() * 5 / 6));
    return small;
}

// The legend's box is passed along because the legend is painted after the labels and would cover
// what lies beneath it.
std::vector<TSkewTLineLabel> TSkewTDiagram::LineLabels(const TSkewTFrame& frame) const {
    return PlaceLineLabels(frame, Units, LegendBox(frame), LabelFont());
}

void TSkewTDiagram::DrawAxes(QPainter& painter, const TSkewTFrame& frame) const {
    const QFontMetricsF metrics(painter.font());
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawRect(frame.Plot);
    for (double pressure : PressureLabels(Units)) {
        if (pressure > frame.BottomPressure || pressure < frame.TopPressure)
            continue;
        // Only the height is used, so the temperature passed to Map is arbitrary.
        const double y = frame.Map(pressure, 0).y();
        const double value = Units.PressureValue(pressure);
        // Whole values are shown without decimals and others with one. The tolerance absorbs
        // rounding from the unit conversion, so 1000.0000000001 still reads as 1000.
        const QString label = DiagramNumber(value, std::abs(value - std::round(value)) < 1e-9 ? 0 : 1);
        painter.drawText(QRectF(0, y - metrics.height() / 2, frame.Plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // The isotherms are named where they meet the bottom edge.
    const double step = Units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    // The first multiple of the step inside the range, in displayed units: a left edge of -130
    // with a step of 20 gives ceil(-6.5) = -6, so labels start at -120. Each value is turned back
    // to Celsius to be placed, as the frame works in Celsius.
    const double first = std::ceil(Units.TemperatureValue(frame.LeftTemperature) / step) * step;
    for (double value = first; value <= Units.TemperatureValue(frame.RightTemperature); value += step) {
        const double x = frame.Map(frame.BottomPressure, Units.CelsiusFrom(value)).x();
        painter.drawText(QRectF(x - 30, frame.Plot.bottom() + 2, 60, metrics.height()), Qt::AlignCenter,
                         DiagramNumber(value, 0));
    }
    painter.drawText(QRectF(frame.Plot.left(), frame.Plot.bottom() + metrics.height() + 4, frame.Plot.width(),
                            metrics.height()),
                     Qt::AlignCenter,
                     QStringLiteral("Temperature (%1)").arg(QString::fromUtf8(Units.TemperatureSymbol())));
    painter.drawText(QRectF(frame.Plot.left(), 2, frame.Plot.width(), metrics.height() + 8), Qt::AlignCenter,
                     Emagram() ? QStringLiteral("Emagram") : QStringLiteral("Skew-T log-p diagram"));
    painter.save();
    // The origin moves to the middle of the title before the turn, so the text rectangle is
    // centred on zero and its width runs along the plot's height.
    painter.translate(metrics.height() / 2 + 2, frame.Plot.center().y());
    painter.rotate(-90);
    painter.drawText(
        QRectF(-frame.Plot.height() / 2, -metrics.height() / 2, frame.Plot.height(), metrics.height()),
        Qt::AlignCenter, QStringLiteral("Pressure (%1)").arg(QString::fromUtf8(Units.PressureSymbol())));
    painter.restore();
}

// DrawLegend and LegendBox both take their rows from here, so a new entry enlarges the box by
// itself. The pens should match those the lines are drawn with.
std::vector<TSkewTDiagram::TLegendEntry> TSkewTDiagram::LegendEntries() const {
    // The lines' labels are in these units.
    const QString degrees = QString::fromUtf8(Units.TemperatureSymbol());
    return {
        {QStringLiteral("Temperature"), QPen(TemperatureColour, 2.0)},
        {QStringLiteral("Dew point"), QPen(DewPointColour, 2.0)},
        {QStringLiteral("Dry adiabat (K)"), QPen(DryAdiabatColour, 1.0)},
        {QStringLiteral("Moist adiabat (%1)").arg(degrees), QPen(MoistAdiabatColour, 1.0, Qt::DashLine)},
        {QStringLiteral("Mixing ratio (g/kg)"), QPen(MixingRatioColour, 1.0, Qt::DotLine)},
        {QStringLiteral("Isotherm (%1)").arg(degrees), QPen(IsothermColour, 1.0)},
    };
}

// The box ends 6 pixels inside the plot's right edge (44 - 38). Its height follows the rows: six
// entries of 18 pixels give 6 * 18 + 8 = 116.
QRectF TSkewTDiagram::LegendBox(const TSkewTFrame& frame) const {
    const QFontMetricsF metrics(font());
    double width = 0;
    const std::vector<TLegendEntry> entries = LegendEntries();
    for (const TLegendEntry& entry : entries)
        width = std::max(width, metrics.horizontalAdvance(entry.Name));
    const double line = metrics.height() + 2;
    return {frame.Plot.right() - width - 44, frame.Plot.top() + 6, width + 38,
            line * static_cast<double>(entries.size()) + 8};
}

void TSkewTDiagram::DrawLegend(QPainter& painter, const TSkewTFrame& frame) const {
    const std::vector<TLegendEntry> entries = LegendEntries();
    const QFontMetricsF metrics(painter.font());
    double width = 0;
    for (const TLegendEntry& entry : entries)
        width = std::max(width, metrics.horizontalAdvance(entry.Name));
    const double line = metrics.height() + 2;
    const QRectF box = LegendBox(frame);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    // There is no save() in this method, so the fill would otherwise stay on the painter for
    // whatever is drawn next.
    painter.setBrush(Qt::NoBrush);
    // The middle of the first row; the sample line and the text are both centred on it.
    double y = box.top() + 4 + line / 2;
    for (const TLegendEntry& entry : entries) {
        painter.setPen(entry.Pen);
        painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 28, y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() + 34, y - line / 2, width + 4, line),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Name);
        y += line;
    }
}

void TSkewTDiagram::DrawTraces(QPainter& painter, const TSkewTFrame& frame) const {
    painter.save();
    painter.setClipRect(frame.Plot);
    painter.setRenderHint(QPainter::Antialiasing);
    // Tens of thousands of levels crowd into a few hundred pixel rows: of the levels that fall into one
    // row, the leftmost and the rightmost show all that the row can show.
    struct TExtreme {
        QPointF Point;
        std::size_t Index;
    };
    // Draws one quantity, chosen by a pointer to member, in a single pass over the levels. Points
    // gather per pixel row, rows gather into a line, and a missing value ends the line.
    const auto trace = [&](double TSkewTLevel::*member, const QColor& colour) {
        QPolygonF line;
        std::optional<TExtreme> left;
        std::optional<TExtreme> right;
        int row = std::numeric_limits<int>::min();
        // Adds at most two points for the row. If x runs 10, 12, 8, 11 at indexes 5 to 8, the
        // rightmost is index 6 and the leftmost index 7, so 12 is added before 8. A row whose
        // extremes are the same level adds one point.
        const auto flushRow = [&] {
            if (!left)
                return;
            // In the order the sonde met them, so that the line does not double back on itself.
            const bool leftFirst = left->Index <= right->Index;
            line.append(leftFirst ? left->Point : right->Point);
            if (left->Index != right->Index)
                line.append(leftFirst ? right->Point : left->Point);
            left.reset();
            right.reset();
        };
        // The pending row has to go into the line before it is drawn, or the line would stop short
        // of the gap. Several gaps in a row pass an empty line to DrawClipped.
        const auto flushLine = [&] {
            flushRow();
            DrawClipped(painter, line, frame.Plot);
            line.clear();
        };
        painter.setPen(QPen(colour, 2.0));
        for (std::size_t i = 0; i < Trace.size(); ++i) {
            const TSkewTLevel& level = Trace[i];
            const double value = level.*member;
            if (!std::isfinite(value) || !std::isfinite(level.Pressure)) {
                flushLine();
                continue;
            }
            const QPointF point = frame.Map(level.Pressure, value);
            const int pointRow = static_cast<int>(std::floor(point.y()));
            // Rows are compared with the previous one only, so a row that the sonde enters again
            // later is added a second time, in its place along the line.
            if (pointRow != row) {
                flushRow();
                row = pointRow;
            }
            // The first point of a row sets both extremes, so left and right are either both set
            // or both empty, which flushRow relies on.
            if (!left || point.x() < left->Point.x())
                left = TExtreme{point, i};
            if (!right || point.x() > right->Point.x())
                right = TExtreme{point, i};
        }
        // The last stretch has no gap after it to trigger its drawing.
        flushLine();
    };
    trace(&TSkewTLevel::Temperature, TemperatureColour);
    trace(&TSkewTLevel::DewPoint, DewPointColour);
    painter.restore();
}

void TSkewTDiagram::DrawMarks(QPainter& painter, const TSkewTFrame& frame) const {
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (std::isfinite(TropopausePressure)) {
        const double y = frame.Map(TropopausePressure, 0).y();
        painter.setPen(QPen(TropopauseColour, 1.6, Qt::DashDotLine));
        painter.drawLine(QPointF(frame.Plot.left(), y), QPointF(frame.Plot.right(), y));
        const QString label = QStringLiteral("Tropopause %1 %2")
                                  .arg(DiagramNumber(Units.AltitudeValue(TropopauseAltitude), 0),
                                       QString::fromUtf8(Units.AltitudeSymbol()));
        painter.drawText(QPointF(frame.Plot.left() + 6, y - 4), label);
    }
    // Both coordinates are needed to place this mark, so either one being NaN hides it.
    if (std::isfinite(LclPressure) && std::isfinite(LclTemperature)) {
        const QPointF point = frame.Map(LclPressure, LclTemperature);
        painter.setPen(QPen(Qt::black, 1.6));
        painter.drawLine(point - QPointF(14, 0), point + QPointF(14, 0));
        // Starts 4 pixels beyond the end of the tick; half the ascent lowers the baseline so that
        // the text is centred on the tick.
        painter.drawText(point + QPointF(18, metrics.ascent() / 2 - 1), QStringLiteral("LCL"));
    }
    painter.restore();
}

// Reads the pointer's own pressure and temperature, then adds the closest level if it is near
// enough. Returns an empty text outside the plot. Each call goes through all the levels.
QString TSkewTDiagram::TextAt(const QPointF& pos) const {
    const TSkewTFrame frame = Frame(size());
    if (!frame.Plot.contains(pos))
        return {};
    const auto [pressure, temperature] = frame.Unmap(pos);
    QString text = QStringLiteral("%1 %2, %3 %4")
                       .arg(DiagramNumber(Units.PressureValue(pressure), Units.PressureDecimals() + 1),
                            QString::fromUtf8(Units.PressureSymbol()),
                            DiagramNumber(Units.TemperatureValue(temperature), 1),
                            QString::fromUtf8(Units.TemperatureSymbol()));
    const TSkewTLevel* nearest = nullptr;
    // Closeness is judged by the ratio of pressures, as distances on a logarithmic axis are. At
    // 200, a level at 260 (|ln 1.3| = 0.26) beats one at 150 (|ln 0.75| = 0.29), although 150 is
    // closer by difference. Of equally close levels the earlier one stays.
    for (const TSkewTLevel& level : Trace)
        if (nearest == nullptr ||
            std::abs(std::log(level.Pressure / pressure)) < std::abs(std::log(nearest->Pressure / pressure)))
            nearest = &level;
    // Only a level within a few pixels of the pointer's height describes the air there.
    if (nearest != nullptr && std::abs(frame.Map(nearest->Pressure, 0).y() - pos.y()) < 8) {
        // A quantity missing from the level shows as a dash, so the rest of its values can still
        // be read.
        const auto value = [&](double celsius) {
            return std::isfinite(celsius) ? DiagramNumber(Units.TemperatureValue(celsius), 1) +
                                                QString::fromUtf8(Units.TemperatureSymbol())
                                          : QStringLiteral("-");
        };
        text += QStringLiteral("; sounding at %1 %2: temperature %3, dew point %4, altitude %5 %6")
                    .arg(DiagramNumber(Units.PressureValue(nearest->Pressure), Units.PressureDecimals() + 1),
                         QString::fromUtf8(Units.PressureSymbol()), value(nearest->Temperature),
                         value(nearest->DewPoint), DiagramNumber(Units.AltitudeValue(nearest->Altitude), 0),
                         QString::fromUtf8(Units.AltitudeSymbol()));
    }
    return text;
}

// The signal goes out with an empty text too, so that a listener can clear what it showed when the
// pointer leaves the plot but is still on the widget.
void TSkewTDiagram::mouseMoveEvent(QMouseEvent* event) {
    const QString text = TextAt(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    emit Hovered(text);
}

void TSkewTDiagram::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // No move event follows once the pointer has left, so the text is cleared here.
    emit Hovered(QString());
}

// Replaces the whole set. References are outside the cached background and Frame() does not look
// at them, so they never change the diagram's range.
void TSkewTDiagram::SetReferences(std::vector<TSkewTReference> references) {
    ReferenceTraces = std::move(references);
    update();
}

// Reference soundings as dashed lines under the flight's traces: temperature in the reference's
// colour, dew point in a lighter one.
void TSkewTDiagram::DrawReferences(QPainter& painter, const TSkewTFrame& frame) const {
    // Also keeps an empty legend box from being drawn.
    if (ReferenceTraces.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TSkewTReference& reference : ReferenceTraces) {
        for (const auto member : {&TSkewTLevel::Temperature, &TSkewTLevel::DewPoint}) {
            QColor colour = reference.Colour;
            // The lighter tone comes from transparency (140 of 255), so it works with whichever
            // colour the reference has.
            if (member == &TSkewTLevel::DewPoint)
                colour.setAlpha(140);
            painter.setPen(QPen(colour, 1.5, Qt::DashLine));
            QPolygonF line;
            for (const TSkewTLevel& level : reference.Levels) {
                if (std::isfinite(level.*member)) {
                    line.append(frame.Map(level.Pressure, level.*member));
                    continue;
                }
                // A missing value ends the current piece, and the next finite one starts a new
                // line instead of bridging the gap.
                DrawClipped(painter, line, frame.Plot);
                line.clear();
            }
            DrawClipped(painter, line, frame.Plot);
        }
    }
    painter.restore();
    DrawReferenceLegend(painter, frame);
}

// The references' names with their station and time, at the bottom left where the diagram's own
// legend (top right) leaves room.
void TSkewTDiagram::DrawReferenceLegend(QPainter& painter, const TSkewTFrame& frame) const {
    // Keeps the white fill set below from staying on the painter, which goes on to draw the
    // traces.
    painter.save();
    const QFontMetricsF metrics(painter.font());
    double width = 0;
    for (const TSkewTReference& reference : ReferenceTraces)
        width = std::max(width, metrics.horizontalAdvance(reference.Name));
    const double line = metrics.height() + 2;
    const double height = line * static_cast<double>(ReferenceTraces.size()) + 8;
    // Placed from the bottom edge up, so more references make the box grow upwards: two rows of 18
    // pixels give 2 * 18 + 8 = 44.
    const QRectF box(frame.Plot.left() + 6, frame.Plot.bottom() - height - 6, width + 42, height);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    double y = box.top() + 4 + line / 2;
    for (const TSkewTReference& reference : ReferenceTraces) {
        painter.setPen(QPen(reference.Colour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 28, y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() + 34, y - line / 2, width + 4, line),
                         Qt::AlignLeft | Qt::AlignVCenter, reference.Name);
        y += line;
    }
    painter.restore();
}
