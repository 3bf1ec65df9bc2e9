// Laying out the report's blocks on the pages of a PDF writer.
#include "ui/report/ReportPdf.h"

#include "ui/QtText.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <qcustomplot.h>

namespace {

// The charts are drawn at the size they would have on a screen of this resolution, so that their
// lines and lettering keep the proportions they have in the window.
constexpr double ChartDpi = 96.0;
constexpr double PointsPerInch = 72.0;

const QColor Ink(20, 20, 20);
const QColor Grey(105, 105, 105);
const QColor Rule(185, 185, 185);
const QColor Shade(238, 241, 246);
const QColor WarningInk(176, 0, 32);

// DrawPage sorts blocks with this test, so each chart kind has to be listed here. One left out
// would be measured as a block of fixed height, although DrawBlock's default case still hands it
// to DrawChart with a share of the page.
bool IsChart(TReportBlock block) {
    return block == TReportBlock::AltitudeChart || block == TReportBlock::TemperatureChart ||
           block == TReportBlock::HumidityChart || block == TReportBlock::PressureChart ||
           block == TReportBlock::SkewT;
}

// Draws the blocks of each page from the top down; the charts of a page share the height its other
// blocks leave. Lengths are in the writer's device units; Pt converts from points.
class TReportLayout {
public:
    TReportLayout(QPdfWriter& writer, QCPPainter& painter, const TFlightReport& report,
                  const TReportCharts& charts)
        : Writer(writer), Painter(painter), Report(report), Charts(charts), Resolution(writer.resolution()),
          Page(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()) {
        // The footer fills the lowest 10 points of the page, so ending the body 18 points up
        // leaves a gap of 8 points above it.
        Bottom = Page.bottom() - Pt(18);
    }

    // The writer starts with a page already open, so only later entries ask for a new one. NewPage
    // puts the footer on the page it leaves, which means the last page needs its own call at the
    // end.
    void Draw() {
        for (std::size_t i = 0; i < Report.Pages.size(); ++i) {
            if (i > 0)
                NewPage();
            DrawPage(Report.Pages[i]);
        }
        DrawFooter();
    }

private:
    // At 1200 units to the inch, for example, 18 points become 18 * 1200 / 72 = 300 units.
    double Pt(double points) const { return points * Resolution / PointsPerInch; }

    QFont Font(double points, bool bold = false) const {
        QFont font(QGuiApplication::font().family());
        font.setPointSizeF(points);
        font.setBold(bold);
        // Ligatures would reach a reader who copies the text as single odd characters ("ﬁ").
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    // The footer must come before newPage, while the painter still draws on the old page and
    // PageNumber still belongs to it. Notes can also call this in the middle of a block, so the
    // printed number may run ahead of the index in Report.Pages.
    void NewPage() {
        DrawFooter();
        Writer.newPage();
        ++PageNumber;
        Y = 0.0;
    }

    void DrawFooter() {
        Painter.setFont(Font(7.5));
        Painter.setPen(Grey);
        const QRectF line(0, Page.bottom() - Pt(10), Page.width(), Pt(10));
        Painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom,
                         ToQString(Report.Heading + " \u2013 " + Report.Source));
        Painter.drawText(line, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1").arg(PageNumber));
    }

    void DrawPage(const std::vector<TReportBlock>& blocks) {
        // A dry run measures the blocks that are not charts.
        const double top = Y;
        // Height taken by headings, tables and other blocks that do not stretch, found by letting
        // them move Y without drawing.
        double fixed = 0.0;
        int charts = 0;
        Measuring = true;
        // A chart without a drawer is not counted, because DrawChart skips it and its share would
        // stay blank. Notes are left out since they fill whatever remains, and their drawing code
        // does not look at Measuring: a dry run would print them and could turn the page.
        for (TReportBlock block : blocks) {
            if (IsChart(block))
                charts += Charts.contains(block) ? 1 : 0;
            else if (block != TReportBlock::Notes) {
                const double before = Y;
                DrawBlock(block, 0.0);
                fixed += Y - before;
            }
        }
        Measuring = false;
        // The dry run has moved Y down, so the real run has to start again from the same place.
        Y = top;
        // With 700 points free, 100 of them fixed and two charts, each chart gets (700 - 100) / 2
        // = 300 points. A share never falls below 120 points, and a page without charts avoids the
        // division by zero.
        const double share = charts > 0 ? std::max(Pt(120), (Bottom - top - fixed) / charts) : 0.0;
        for (TReportBlock block : blocks)
            DrawBlock(block, share);
    }

    void DrawBlock(TReportBlock block, double chartHeight) {
        switch (block) {
        case TReportBlock::Heading:
            DrawHeading();
            break;
        case TReportBlock::TitleBlock:
            DrawTitleBlock();
            break;
        case TReportBlock::Summary:
            DrawSummary();
            break;
        case TReportBlock::Doubtful:
            DrawTitle(block);
            DrawParagraph(ToQString(Report.Doubtful), Font(10), 0.0, Page.width(), Ink);
            Y += Pt(10);
            break;
        case TReportBlock::Notes:
            DrawNotes();
            break;
        case TReportBlock::LevelsTable:
            DrawLevels();
            break;
        default:
            DrawChart(block, chartHeight);
            break;
        }
    }

    // Text wrapped within a column from Y; returns its height without moving Y.
    double DrawParagraph(const QString& text, const QFont& font, double left, double width,
                         const QColor& colour) {
        // The font has to be set before boundingRect, which measures with the painter's current
        // font.
        Painter.setFont(font);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // The page's height here is only room to wrap in; the bounds that come back give the
        // height really used. Both runs measure in the same way, so the dry run reserves what the
        // drawing will take.
        const QRectF bounds = Painter.boundingRect(QRectF(left, Y, width, Page.height()), flags, text);
        if (!Measuring) {
            Painter.setPen(colour);
            Painter.drawText(QRectF(left, Y, width, bounds.height()), flags, text);
        }
        // Y moves past the text in the dry run too. A caller that sets two texts side by side must
        // therefore save Y first and put it back before the second one.
        Y += bounds.height();
        return bounds.height();
    }

    void DrawTitle(TReportBlock block) {
        DrawParagraph(ToQString(BlockTitle(block)), Font(12.5, true), 0.0, Page.width(), Ink);
        Y += Pt(4);
    }

    void DrawHeading() {
        DrawParagraph(ToQString(Report.Heading), Font(22, true), 0.0, Page.width(), Ink);
        Y += Pt(2);
        DrawParagraph(ToQString(Report.Source), Font(10), 0.0, Page.width(), Grey);
        Y += Pt(6);
        if (!Measuring) {
            Painter.setPen(QPen(Ink, Pt(0.8)));
            Painter.drawLine(QPointF(0, Y), QPointF(Page.width(), Y));
        }
        Y += Pt(14);
    }

    // Place, date and class: what was typed, on a line that can also be filled in by hand.
    void DrawTitleBlock() {
        const double labelWidth = Pt(60);
        for (const TSummaryItem& item : Report.TitleBlock) {
            const double top = Y;
            DrawParagraph(ToQString(item.Label) + QLatin1Char(':'), Font(11, true), 0.0, labelWidth, Ink);
            // Back to the top of the row, so that the value stands beside its label and not below
            // it.
            Y = top;
            // An empty value still gets the height of one line, which leaves space above the rule
            // for handwriting.
            const double height = std::max(
                DrawParagraph(ToQString(item.Value), Font(11), labelWidth, Page.width() - labelWidth, Ink),
                QFontMetricsF(Font(11), &Writer).height());
            Y = top + height + Pt(3);
            if (!Measuring) {
                Painter.setPen(QPen(Rule, Pt(0.6)));
                Painter.drawLine(QPointF(labelWidth, Y), QPointF(Page.width(), Y));
            }
            Y += Pt(9);
        }
        Y += Pt(8);
    }

    void DrawSummary() {
        DrawTitle(TReportBlock::Summary);
        const double labelWidth = Pt(175);
        for (std::size_t i = 0; i < Report.Summary.size(); ++i) {
            const TSummaryItem& item = Report.Summary[i];
            // Only the first line of the summary can be the warning, so the report must put it
            // there whenever Warned is set.
            const bool warning = i == 0 && Report.Warned;
            const double top = Y;
            const double label =
                DrawParagraph(ToQString(item.Label), Font(10), 0.0, labelWidth - Pt(8), Grey);
            Y = top;
            const double value = DrawParagraph(ToQString(item.Value), Font(10, warning), labelWidth,
                                               Page.width() - labelWidth, warning ? WarningInk : Ink);
            // The taller column sets the height of the row: a label of 12 points beside a value
            // wrapped to 24 moves Y down by 24 + 3 = 27 points.
            Y = top + std::max(label, value) + Pt(3);
        }
        Y += Pt(10);
    }

    // The notes typed for the report, then ruled lines to the foot of the page for handwritten ones.
    void DrawNotes() {
        DrawTitle(TReportBlock::Notes);
        const QFont font = Font(10.5);
        // Splitting an empty string would still yield one empty paragraph, hence the test.
        if (!Report.Notes.empty())
            for (const QString& paragraph : ToQString(Report.Notes).split(QLatin1Char('\n')))
                DrawNotesParagraph(paragraph, font);
        // The pen is set after the paragraphs because they, and any footer drawn between them,
        // leave their own. If the notes ran over, Y is now on the last page and the ruled lines go
        // there.
        Painter.setPen(QPen(Rule, Pt(0.5)));
        for (double y = Y + Pt(24); y <= Bottom - Pt(4); y += Pt(24))
            Painter.drawLine(QPointF(0, y), QPointF(Page.width(), y));
        // The notes use up the page, so a block placed after them would have no room left.
        Y = Bottom;
    }

    // Line by line, so that long notes go on over the next page rather than off this one.
    void DrawNotesParagraph(const QString& paragraph, const QFont& font) {
        QTextLayout layout(paragraph, font, &Writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(Page.width());
            // Each line keeps position zero within the layout, since draw adds that position to
            // the point it is given and Y alone carries the height.
            line.setPosition(QPointF(0, 0));
            if (Y + line.height() > Bottom)
                NewPage();
            // Set for each line, because a page turn just above draws the footer and leaves its
            // grey pen behind.
            Painter.setPen(Ink);
            line.draw(&Painter, QPointF(0, Y));
            Y += line.height();
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            Y += QFontMetricsF(font, &Writer).height();
    }

    // A chart is drawn at a screen's size, scaled into its box: as lines and text, never as pixels.
    void DrawChart(TReportBlock block, double height) {
        const auto drawer = Charts.find(block);
        if (drawer == Charts.end())
            return;
        const double top = Y;
        DrawTitle(block);
        // The share covers the title and the gap of 12 points below the chart as well. If the
        // title takes 20 points of a share of 300, the box is 300 - 20 - 12 = 268 points high; it
        // never gets less than 60.
        QRectF box(0, Y, Page.width(), std::max(Pt(60), top + height - Y - Pt(12)));
        // The skew-T is drawn no wider than it is high, so that its isotherms keep their slant.
        if (block == TReportBlock::SkewT && box.width() > box.height() * 1.15) {
            // A box of 700 by 400 narrows to 460 and moves right by (700 - 460) / 2 = 120, which
            // centres it.
            const double width = box.height() * 1.15;
            box = QRectF(box.left() + (box.width() - width) / 2.0, box.top(), width, box.height());
        }
        Y = box.bottom() + Pt(12);
        if (Measuring)
            return;
        const double scale = ChartDpi / Resolution;
        // At 1200 units to the inch the scale is 96 / 1200 = 0.08, so a box 6000 units wide is
        // drawn as a chart of 480 pixels and enlarged 12.5 times.
        const QSize size(qRound(box.width() * scale), qRound(box.height() * scale));
        Painter.save();
        Painter.translate(box.topLeft());
        // The factors come from the rounded size rather than from 1 / scale, so that the chart
        // fills its box exactly. The clip below is set after this and is therefore in chart
        // pixels.
        Painter.scale(box.width() / size.width(), box.height() / size.height());
        Painter.setClipRect(QRect(QPoint(0, 0), size));
        drawer->second(Painter, size);
        Painter.restore();
        // Drawn after restore, so that the frame is in page units and the chart's clip does not
        // cut it.
        Painter.setPen(QPen(Rule, Pt(0.5)));
        Painter.drawRect(box);
    }

    void DrawLevels() {
        DrawTitle(TReportBlock::LevelsTable);
        DrawParagraph(ToQString(Report.LevelsCaption), Font(9), 0.0, Page.width(), Grey);
        Y += Pt(4);
        const TReportTable& table = Report.Levels;
        if (table.Rows.empty())
            return;
        // The largest type that fits the page's width, down to 6 points.
        double points = 9.0;
        std::vector<double> widths;
        // Widths are measured anew at each size, in steps of half a point from 9 to 6. At 6 the
        // search ends even if the table is still too wide, and spare is then zero. Otherwise the
        // columns share the rest: 60 points over six columns add 10 to each.
        for (;; points -= 0.5) {
            widths = ColumnWidths(table, points);
            double total = 0.0;
            for (double width : widths)
                total += width;
            if (total <= Page.width() || points <= 6.0) {
                const double spare = std::max(0.0, Page.width() - total) / static_cast<double>(widths.size());
                for (double& width : widths)
                    width += spare;
                break;
            }
        }
        const double rowHeight = QFontMetricsF(Font(points), &Writer).height() * 1.4;
        DrawRow(table.Header, widths, Font(points, true), rowHeight, Shade);
        // The header is shaded, so the first row stays white and shading starts again with the
        // second.
        for (std::size_t i = 0; i < table.Rows.size(); ++i)
            DrawRow(table.Rows[i], widths, Font(points), rowHeight, i % 2 == 1 ? Shade : QColor(Qt::white));
        if (!Measuring) {
            Painter.setPen(QPen(Rule, Pt(0.6)));
            Painter.drawLine(QPointF(0, Y), QPointF(Page.width(), Y));
        }
        Y += Pt(6);
    }

    // Measured against the writer, so the widths are in the same units as the page. The header
    // decides how many columns there are: a shorter row is accepted, and cells beyond the header
    // get no width and are not drawn. Each column includes 8 points of padding.
    std::vector<double> ColumnWidths(const TReportTable& table, double points) const {
        const QFontMetricsF header(Font(points, true), &Writer);
        const QFontMetricsF body(Font(points), &Writer);
        std::vector<double> widths;
        for (std::size_t column = 0; column < table.Header.size(); ++column) {
            double width = header.horizontalAdvance(ToQString(table.Header[column]));
            for (const auto& row : table.Rows)
                if (column < row.size())
                    width = std::max(width, body.horizontalAdvance(ToQString(row[column])));
            widths.push_back(width + Pt(8));
        }
        return widths;
    }

    void DrawRow(const std::vector<std::string>& cells, const std::vector<double>& widths, const QFont& font,
                 double height, const QColor& fill) {
        if (!Measuring) {
            double total = 0.0;
            for (double width : widths)
                total += width;
            Painter.fillRect(QRectF(0, Y, total, height), fill);
            Painter.setFont(font);
            Painter.setPen(Ink);
            double x = 0.0;
            for (std::size_t column = 0; column < widths.size() && column < cells.size(); ++column) {
                // The text ends 4 points short of the column's right edge, which keeps
                // right-aligned numbers off the next column.
                Painter.drawText(QRectF(x, Y, widths[column] - Pt(4), height),
                                 Qt::AlignRight | Qt::AlignVCenter, ToQString(cells[column]));
                x += widths[column];
            }
        }
        Y += height;
    }

    // These four are references, so the writer, painter, report and chart drawers must outlive the
    // layout.
    QPdfWriter& Writer;
    QCPPainter& Painter;
    const TFlightReport& Report;
    const TReportCharts& Charts;
    const double Resolution;
    const QRectF Page;
    double Bottom = 0.0;
    // The top of the next thing to draw, in device units from the top of the printable area; the
    // drawing methods move it down as they go.
    double Y = 0.0;
    int PageNumber = 1;
    // While set, the blocks that DrawPage measures move Y but put nothing on the page.
    bool Measuring = false;
};

} // namespace

QPageSize ReportPageSize(const QLocale& locale) {
    // Only the US system selects Letter; a locale with British imperial units gets A4 like the
    // metric ones.
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                             : QPageSize::A4);
}

// Returns the finished PDF, or an empty array if the buffer or the painter could not be started or
// the painter could not finish.
QByteArray DrawReportPdf(const TFlightReport& report, const TReportCharts& charts,
                         const QPageSize& pageSize) {
    QByteArray document;
    QBuffer buffer(&document);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        QPdfWriter writer(&buffer);
        // Page size and margins have to be set before the painter begins, as they shape the first
        // page, and before TReportLayout, whose constructor reads the printable area. The margins
        // run left, top, right, bottom: on A4 they leave 178 by 271 mm.
        writer.setPageSize(pageSize);
        writer.setPageMargins(QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter);
        writer.setTitle(ToQString(report.Heading + " \u2013 " + report.Source));
        writer.setCreator(QStringLiteral("Caldrine"));
        QCPPainter painter;
        if (!painter.begin(&writer))
            return {};
        // The charts' hairlines would print a printer's dot thin: they get the width of a screen's pixel.
        painter.setMode(QCPPainter::pmVectorized);
        // setMode adds a flag and keeps those already set, so both modes hold. They must be on
        // before the charts set their pens, because QCPPainter widens a zero-width pen when it is
        // set.
        painter.setMode(QCPPainter::pmNonCosmetic);
        TReportLayout(writer, painter, report, charts).Draw();
        // Ending the painter completes the document in the buffer, so the bytes are only whole
        // after this succeeds.
        if (!painter.end())
            return {};
    }
    return document;
}
