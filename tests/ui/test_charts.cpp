// The Charts window on a made-up flight: what each chart holds, growing tick by tick, units, hover
// texts, saving pictures and the skew-T diagram's geometry and cached background.
#include "support/ScriptedDialogs.h"

#include "sounding/Presentation.h"
#include "sounding/Smoothing.h"
#include "sounding/Sounding.h"
#include "ui/charts/ChartsForm.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/SkewTDiagram.h"
#include "ui/charts/SummaryPanel.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// A climb through the standard atmosphere at 5 m/s to 15 km, a frame every 6 s, with the ~10 m
// altitude jitter of raw frames, then a fall; row 40 lost its temperature ("Error").
std::vector<TSoundingSample> Flight(int rows = 600) {
    std::vector<TSoundingSample> samples;
    for (int i = 0; i < rows; ++i) {
        TSoundingSample sample;
        sample.Time = 3.5e9 + i * 6.0;
        // Row 495 reaches 150 + 495 x 30 = 15000 m, the top. From there the altitude drops 60 m a
        // row, twice the climb, so the default 600 rows end in the air at about 15000 - 3120 x 2 =
        // 8760 m. Shorter flights of up to 496 rows are pure climbs.
        const double climb = 150.0 + i * 30.0;
        sample.Altitude =
            (climb < 15000.0 ? climb : 15000.0 - (climb - 15000.0) * 2) + 5.0 * std::sin(i * 2.1);
        // Capped at the tropopause: above 11000 m the temperature stays at 15 - 71.5 = -56.5 °C,
        // and the power term of the pressure stays at its 11 km value.
        const double below = std::min(sample.Altitude, 11000.0);
        sample.Temperature = i == 40 ? std::nan("") : 15.0 - 0.0065 * below;
        // Below 11 km the exponential is exp(0) = 1 and the power law acts alone. Above, the power
        // term holds about 226.3 hPa and the exponential thins it: at 15000 m, 226.3 x exp(-4000 /
        // 6341.6) is about 120 hPa.
        sample.Pressure = 1013.25 * std::pow(1.0 - 2.25577e-5 * below, 5.25588) *
                          std::exp(-std::max(0.0, sample.Altitude - 11000.0) / 6341.6);
        // Dries by 1 % per 150 m and meets its floor of 5 % at 12750 m, so the humidity stays
        // positive for the dew point.
        sample.Humidity = std::max(5.0, 90.0 - sample.Altitude / 150.0);
        samples.push_back(sample);
    }
    return samples;
}

class ChartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // The units setting lives in the test's own folder, never in the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
        // Made after the settings path is set, because a new form takes its units from the
        // settings when it is constructed.
        Charts = std::make_unique<TChartsForm>();
    }

    // Needed by the tests that depend on real sizes, painting or the pointer. A failed assertion
    // in here leaves this helper but not the test that called it.
    void Show() {
        Charts->resize(1000, 700);
        Charts->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Charts.get()));
    }

    QTemporaryDir Folder;
    ScriptedDialogs Dialogs;
    TSounding Live;
    TSounding Saved;
    // Declared last so that it is destroyed first, while the soundings it was given pointers to
    // and the scripted dialogs still exist.
    std::unique_ptr<TChartsForm> Charts;
};

// Compares coordinate by coordinate, since NaN equals nothing, not even itself: a gap in the
// expected line has to be a gap in the same coordinate of the actual one. The sizes are asserted
// first because the loop indexes expected by the length of actual.
void ExpectSamePoints(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        for (auto [a, e] :
             {std::pair(actual[i].x(), expected[i].x()), std::pair(actual[i].y(), expected[i].y())}) {
            if (std::isnan(e))
                EXPECT_TRUE(std::isnan(a));
            else
                EXPECT_NEAR(a, e, 1e-9);
        }
    }
}

// What a saved SVG drawing puts down, in the drawing's own pixels: the corners of its stroked lines
// and shapes with their colour, and where its texts begin.
struct TSvgContent {
    // Points holds the corners as written in the file, mapped to the drawing's pixels. For a curve
    // this includes its control points, which need not lie on the line themselves.
    struct TStroke {
        QColor Colour;
        std::vector<QPointF> Points;
    };
    struct TText {
        QString Text;
        QPointF Start;
    };
    std::vector<TStroke> Strokes;
    std::vector<TText> Texts;
};

// SVG writes matrix(a,b,c,d,e,f) in the order that QTransform takes its six values, so they pass
// straight through: matrix(1,0,0,1,40,20) moves (0,0) to (40,20). Text without a matrix, or with
// another count of values, gives the identity.
QTransform SvgTransform(const QString& text) {
    static const QRegularExpression matrix(QStringLiteral(R"(matrix\(([^)]*)\))"));
    const QRegularExpressionMatch match = matrix.match(text);
    if (!match.hasMatch())
        return {};
    const QStringList values = match.captured(1).split(QLatin1Char(','));
    if (values.size() != 6)
        return {};
    return {values[0].toDouble(), values[1].toDouble(), values[2].toDouble(),
            values[3].toDouble(), values[4].toDouble(), values[5].toDouble()};
}

// The points of a polyline's "points" or a path's "d" (absolute moves, lines and curves).
std::vector<QPointF> SvgPoints(const QString& text) {
    // Finds the numbers and skips whatever stands between them, so "M10,20 L30,40" gives (10,20)
    // and (30,40). This relies on coordinates coming in pairs: a path command with a single
    // coordinate would shift the pairs after it. A number left over at the end is dropped.
    static const QRegularExpression number(QStringLiteral(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)"));
    std::vector<double> values;
    for (const QRegularExpressionMatch& match : number.globalMatch(text))
        values.push_back(match.captured().toDouble());
    std::vector<QPointF> points;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        points.emplace_back(values[i], values[i + 1]);
    return points;
}

// Walks the drawing once, keeping a stack of the open groups' transform and stroke. An element
// starts from the innermost group's values, overrides them with its own attributes, and is then
// stored with its points already mapped, so callers can compare them with widget pixels directly.
TSvgContent ReadSvg(const QByteArray& drawing) {
    struct TGroup {
        QTransform Transform;
        QString Stroke;
    };
    TSvgContent content;
    // The bottom entry stands for the page itself and is not popped in a well-formed drawing, so
    // groups.back() is valid there. Its stroke of "none" leaves out shapes that neither they nor a
    // group around them give a stroke.
    std::vector<TGroup> groups{{QTransform(), QStringLiteral("none")}};
    QXmlStreamReader xml(drawing);
    while (!xml.atEnd()) {
        xml.readNext();
        // Group ends are matched with the pushes below: other elements push nothing, so they must
        // pop nothing.
        if (xml.isEndElement() && xml.name() == u"g") {
            groups.pop_back();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        TGroup here = groups.back();
        // The element's own transform comes first and the surrounding one after it. With a shift
        // by 100 inside a group scaled by 2, x = 5 becomes (5 + 100) x 2 = 210; the reverse order
        // would give 110.
        if (attributes.hasAttribute(QLatin1String("transform")))
            here.Transform =
                SvgTransform(attributes.value(QLatin1String("transform")).toString()) * here.Transform;
        if (attributes.hasAttribute(QLatin1String("stroke")))
            here.Stroke = attributes.value(QLatin1String("stroke")).toString();
        const QStringView name = xml.name();
        const auto number = [&](const char* attribute) {
            return attributes.value(QLatin1String(attribute)).toDouble();
        };
        // Pushes the merged values rather than the group's own attributes, so that what is nested
        // deeper inherits from the whole chain.
        if (name == u"g") {
            groups.push_back(here);
        } else if (name == u"text") {
            const QPointF start = here.Transform.map(QPointF(number("x"), number("y")));
            // Reading the text moves the reader on to the element's end, so its position is worked
            // out beforehand. Child elements are included because a text may be split into spans,
            // which would otherwise raise a reader error.
            content.Texts.push_back({xml.readElementText(QXmlStreamReader::IncludeChildElements), start});
        } else if (here.Stroke != u"none" && (name == u"path" || name == u"polyline" || name == u"rect")) {
            // A rectangle is reduced to two opposite corners. That is enough for the containment
            // checks as long as the transforms only shift and scale; a rotated one would need all
            // four corners.
            std::vector<QPointF> points =
                name == u"rect"
                    ? std::vector<QPointF>{{number("x"), number("y")},
                                           {number("x") + number("width"), number("y") + number("height")}}
                    : SvgPoints(attributes.value(QLatin1String(name == u"path" ? "d" : "points")).toString());
            for (QPointF& point : points)
                point = here.Transform.map(point);
            content.Strokes.push_back({QColor(here.Stroke), std::move(points)});
        }
    }
    // Not an assertion that returns early: the caller still receives what was read up to the
    // error.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return content;
}

} // namespace

// Series 0 and 1 are altitude and ascent rate in the first chart, temperature and dew point in the
// second. The altitude chart runs against minutes since the first row, while the other charts are
// profiles with the measured value on x and altitude on y.
TEST_F(ChartsTest, EveryChartHoldsEveryRowOnLabelledAxes) {
    Live.Append(Flight());
    Charts->SetSoundings(&Live, &Saved);
    const auto& points = Live.Points();

    // Asserted, since the lines below index the points by row and would read past the end of a
    // shorter series.
    ASSERT_EQ(Charts->AltitudeChart->PointCount(0), points.size());
    EXPECT_DOUBLE_EQ(Charts->AltitudeChart->Points(0)[10].x(), 1.0); // ten frames of 6 s
    EXPECT_DOUBLE_EQ(Charts->AltitudeChart->Points(0)[10].y(), points[10].Altitude);
    EXPECT_DOUBLE_EQ(Charts->AltitudeChart->Points(1)[300].y(), points[300].AscentRate);
    EXPECT_DOUBLE_EQ(Charts->TemperatureChart->Points(0)[100].x(), points[100].Temperature);
    EXPECT_DOUBLE_EQ(Charts->TemperatureChart->Points(1)[100].x(), points[100].DewPoint);
    EXPECT_DOUBLE_EQ(Charts->HumidityChart->Points(0)[100].x(), points[100].Humidity);
    EXPECT_DOUBLE_EQ(Charts->PressureChart->Points(0)[100].x(), points[100].Pressure);
    // The lost temperature is a gap in the line, not a zero.
    EXPECT_TRUE(std::isnan(Charts->TemperatureChart->SmoothedLine(0)[40].x()));

    // The skew-T shows the ascent only.
    std::size_t ascent = 0;
    // The sounding's own rule decides which rows belong to the ascent, so the test needs no burst
    // row of its own. The top is row 495 and 104 rows follow it, which is why at least 100 rows
    // must be missing from the diagram.
    for (std::size_t i = 0; i < points.size(); ++i)
        ascent += Live.IsAscentRow(i) ? 1 : 0;
    EXPECT_EQ(Charts->SkewTChart->Levels().size(), ascent);
    EXPECT_LT(ascent, points.size() - 100);

    EXPECT_EQ(Charts->AltitudeChart->yAxis->label(), QStringLiteral("Altitude (m)"));
    EXPECT_EQ(Charts->AltitudeChart->yAxis2->label(), QStringLiteral("Ascent rate (m/s)"));
    EXPECT_EQ(Charts->TemperatureChart->xAxis->label(), QStringLiteral("Temperature and dew point (°C)"));
    EXPECT_EQ(Charts->PressureChart->xAxis->scaleType(), QCPAxis::stLogarithmic);
    // The axes take in all the data and little more.
    const QCPRange time = Charts->AltitudeChart->xAxis->range();
    // The last of the 600 rows lies at 599 x 6 s = 59.9 minutes, so a range shorter than 66 leaves
    // about a tenth for margins.
    EXPECT_LE(time.lower, 0.0);
    EXPECT_GE(time.upper, 59.9);
    EXPECT_LT(time.size(), 66.0);
    EXPECT_TRUE(Charts->AltitudeChart->yAxis2->range().contains(0.0)); // rates read against zero
    const QCPRange pressure = Charts->PressureChart->xAxis->range();
    EXPECT_LT(pressure.lower, points.back().Pressure);
    EXPECT_GT(pressure.upper, points.front().Pressure);
    EXPECT_NE(Charts->Summary->Value(QStringLiteral("Tropopause")), QStringLiteral("not found yet"));
    // Launch and burst are marked where they happened.
    const TFlightSummary summary = Live.Summary();
    const auto& marks = Charts->AltitudeChart->Marks();
    ASSERT_EQ(marks.size(), 2u);
    // Marks use the same scale as the curves, minutes from the first row, so the times in seconds
    // are offset and divided by 60.
    EXPECT_DOUBLE_EQ(marks[0].X, (summary.LaunchTime - points.front().Time) / 60.0);
    EXPECT_DOUBLE_EQ(marks[1].X, (summary.BurstTime - points.front().Time) / 60.0);
    EXPECT_EQ(marks[1].Name, QStringLiteral("Burst"));
}

// Adds the flight seven rows at a time, as a live capture would, and then lets a second form draw
// the finished sounding in one go. Smoothed values may depend on rows that arrive later, so the
// growing chart has to correct points it has already drawn, or the two differ.
TEST_F(ChartsTest, RowsArrivingTickByTickDrawWhatTheWholeFlightDrawsAtOnce) {
    const std::vector<TSoundingSample> samples = Flight();
    Charts->SetSoundings(&Live, &Saved);
    // 600 rows make 85 steps of seven and a last one of five, so a short final step is covered
    // too.
    for (std::size_t first = 0; first < samples.size(); first += 7) {
        const std::size_t count = std::min<std::size_t>(7, samples.size() - first);
        Live.Append(std::span(samples).subspan(first, count));
        Charts->LiveChanged();
    }
    TChartsForm whole;
    // Both forms read the same sounding object, so a difference can only come from how the charts
    // were filled.
    whole.SetSoundings(&Live, &Saved);

    for (auto [grown, drawn] : {std::pair(Charts->AltitudeChart, whole.AltitudeChart),
                                std::pair(Charts->TemperatureChart, whole.TemperatureChart),
                                std::pair(Charts->HumidityChart, whole.HumidityChart),
                                std::pair(Charts->PressureChart, whole.PressureChart)}) {
        SCOPED_TRACE(grown->yAxis->label().toStdString() + " / " + grown->xAxis->label().toStdString());
        // The humidity and pressure charts carry one series, the other two charts carry two;
        // asking for a series that does not exist is avoided here.
        for (int series = 0;
             series < (grown == Charts->HumidityChart || grown == Charts->PressureChart ? 1 : 2); ++series) {
            ExpectSamePoints(grown->Points(series), drawn->Points(series));
            ExpectSamePoints(grown->SmoothedLine(series), drawn->SmoothedLine(series));
        }
    }
    EXPECT_EQ(Charts->SkewTChart->Levels().size(), whole.SkewTChart->Levels().size());
    EXPECT_EQ(Charts->Summary->Value(QStringLiteral("Burst")), whole.Summary->Value(QStringLiteral("Burst")));

    // A new flight empties the charts.
    Live.Clear();
    // The form is told of the clearing the same way as of new rows, so LiveChanged must notice
    // that the sounding has become shorter and not look for rows to add.
    Charts->LiveChanged();
    EXPECT_EQ(Charts->AltitudeChart->PointCount(0), 0u);
    EXPECT_TRUE(Charts->SkewTChart->Levels().empty());
    EXPECT_EQ(Charts->Summary->Value(QStringLiteral("Frames received")), QStringLiteral("0"));
}

// The window's smoothed lines are the curves the shared page receives with each row, in the
// window's units: one rule for both, gaps and all (row 40 has no temperature).
TEST_F(ChartsTest, SmoothedLinesAreThoseOfThePage) {
    // Row 70 loses its altitude on top of row 40's missing temperature. Altitude is the y
    // coordinate of the three curves compared here, so that one loss must break each of them.
    std::vector<TSoundingSample> samples = Flight(120);
    samples[70].Altitude = std::nan("");
    Live.Append(samples);
    TDisplayUnits units;
    units.Temperature = TTemperatureUnit::Fahrenheit;
    units.Altitude = TAltitudeUnit::Feet;
    // Set before the soundings, so the charts are filled in Fahrenheit and feet from the
    // beginning.
    Charts->SetUnits(units);
    Charts->SetSoundings(&Live, &Saved);
    const std::vector<TSoundingPoint>& points = Live.Points();
    // A gap stays the chart's own point, which has a coordinate missing.
    const auto inChartUnits = [&](const std::optional<TCurvePoint>& curve, bool minutes, QPointF gap) {
        if (!curve)
            return gap;
        // The curve's x is seconds for the altitude chart and a temperature for the profiles,
        // hence the switch: 90 s becomes 1.5 minutes, 10 °C becomes 50 °F.
        return QPointF(minutes ? curve->x() / 60.0 : units.TemperatureValue(curve->x()),
                       units.AltitudeValue(curve->y()));
    };
    std::vector<QPointF> altitude, temperature, dewPoint;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TSmoothedRow row = SmoothedRow(points, i);
        altitude.push_back(inChartUnits(row.Altitude, true, Charts->AltitudeChart->Points(0)[i]));
        temperature.push_back(inChartUnits(row.Temperature, false, Charts->TemperatureChart->Points(0)[i]));
        dewPoint.push_back(inChartUnits(row.DewPoint, false, Charts->TemperatureChart->Points(1)[i]));
    }
    ExpectSamePoints(Charts->AltitudeChart->SmoothedLine(0), altitude);
    ExpectSamePoints(Charts->TemperatureChart->SmoothedLine(0), temperature);
    ExpectSamePoints(Charts->TemperatureChart->SmoothedLine(1), dewPoint);
    // Checks the expected lines themselves. If SmoothedRow bridged the gaps and the charts did
    // too, the comparisons above would agree and hide it.
    EXPECT_TRUE(std::isnan(temperature[40].x()));
    EXPECT_TRUE(std::isnan(altitude[70].y()));
    EXPECT_TRUE(std::isnan(dewPoint[70].y()));
}

// Wrong digits in two frames: rings where they were received, outside the lines and the axes' fit.
TEST_F(ChartsTest, DoubtfulValuesAreRingsOutsideTheLines) {
    std::vector<TSoundingSample> samples = Flight();
    // Row 200 lies near 6150 m at about -25 °C, so this makes it about +35 °C, warmer than the 15
    // °C at the ground. The pressure at row 300 falls from about 300 to about 220 mbar.
    samples[200].Temperature += 60.0;
    samples[300].Pressure -= 80.0;
    Charts->SetSoundings(&Live, &Saved);
    for (std::size_t first = 0; first < samples.size(); first += 5) {
        Live.Append(std::span(samples).subspan(first, std::min<std::size_t>(5, samples.size() - first)));
        Charts->LiveChanged();
    }
    // The ring series has an entry for each row, with a missing coordinate where there is no ring.
    // Its size therefore says nothing about the number of rings, and finite points are counted
    // instead.
    const auto finite = [](const std::vector<QPointF>& points) {
        return std::count_if(points.begin(), points.end(),
                             [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
    };
    const std::vector<QPointF>& rings = Charts->TemperatureChart->DoubtfulPoints(0);
    ASSERT_EQ(rings.size(), samples.size());
    EXPECT_EQ(finite(rings), 1);
    EXPECT_DOUBLE_EQ(rings[200].x(), samples[200].Temperature);
    EXPECT_TRUE(std::isnan(Charts->TemperatureChart->Points(0)[200].x()));
    // The wrong value is the warmest of the flight, so an axis that ends below it shows that the
    // fit left the ring out.
    EXPECT_LT(Charts->TemperatureChart->xAxis->range().upper, samples[200].Temperature);
    EXPECT_EQ(finite(Charts->PressureChart->DoubtfulPoints(0)), 1);
    EXPECT_DOUBLE_EQ(Charts->PressureChart->DoubtfulPoints(0)[300].x(), samples[300].Pressure);
    // One ring is expected here although no altitude was altered, while the humidity chart has
    // none.
    EXPECT_EQ(finite(Charts->AltitudeChart->DoubtfulPoints(0)), 1);
    EXPECT_EQ(finite(Charts->HumidityChart->DoubtfulPoints(0)), 0);
    EXPECT_EQ(Charts->Summary->Value(QStringLiteral("Rows with doubtful values (left out)")),
              QStringLiteral("2"));
}

TEST_F(ChartsTest, SelectorShowsEitherFlight) {
    // Lengths of 50 and 20 rows differ, so a point count alone tells which flight is on display.
    Live.Append(Flight(50));
    Saved.Append(Flight(20));
    Charts->SetSoundings(&Live, &Saved);
    EXPECT_EQ(Charts->AltitudeChart->PointCount(0), 50u);

    Charts->SetSource(TChartSource::Saved);
    EXPECT_EQ(Charts->SourceBox->currentIndex(), 1);
    EXPECT_EQ(Charts->AltitudeChart->PointCount(0), 20u);
    // The live flight goes on growing unseen.
    Live.Append(Flight(60)[55]);
    Charts->LiveChanged();
    EXPECT_EQ(Charts->AltitudeChart->PointCount(0), 20u);

    // Qt emits activated for a user's choice but not for a change made in code, so the test sends
    // the signal itself after moving the index.
    Charts->SourceBox->setCurrentIndex(0);
    emit Charts->SourceBox->activated(0);
    EXPECT_EQ(Charts->Source(), TChartSource::Live);
    // The 50 rows from the start plus the one added while the saved flight was showing: switching
    // back must catch up with what arrived unseen.
    EXPECT_EQ(Charts->AltitudeChart->PointCount(0), 51u);
}

TEST_F(ChartsTest, UnitsConvertChartsAndSummaryAndAreRemembered) {
    Live.Append(Flight());
    Charts->SetSoundings(&Live, &Saved);
    // This reference into the sounding's points holds because nothing is appended for the rest of
    // the test.
    const TSoundingPoint& point = Live.Points()[100];

    // Index 1 is the non-metric choice in each of the three boxes: Fahrenheit, feet and inches of
    // mercury. As with the source selector, activated has to be sent by hand.
    for (QComboBox* box : {Charts->TemperatureUnitBox, Charts->AltitudeUnitBox, Charts->PressureUnitBox}) {
        box->setCurrentIndex(1);
        emit box->activated(1);
    }

    // The sounding itself stays in metric units and the charts convert on the way in: 15 °C is
    // drawn as 59 °F, 304.8 m as 1000 ft and 1013.25 mbar as about 29.92 inHg.
    EXPECT_NEAR(Charts->TemperatureChart->Points(0)[100].x(), point.Temperature * 1.8 + 32.0, 1e-9);
    EXPECT_NEAR(Charts->TemperatureChart->Points(0)[100].y(), point.Altitude / 0.3048, 1e-9);
    EXPECT_NEAR(Charts->PressureChart->Points(0)[100].x(), point.Pressure / 33.8638866667, 1e-9);
    EXPECT_NEAR(Charts->AltitudeChart->Points(1)[100].y(), point.AscentRate / 0.3048, 1e-9);
    EXPECT_EQ(Charts->TemperatureChart->xAxis->label(), QStringLiteral("Temperature and dew point (°F)"));
    EXPECT_EQ(Charts->PressureChart->xAxis->label(), QStringLiteral("Pressure (inHg, logarithmic)"));
    EXPECT_EQ(Charts->AltitudeChart->yAxis->label(), QStringLiteral("Altitude (ft)"));
    EXPECT_TRUE(Charts->Summary->Value(QStringLiteral("Highest altitude")).contains(QStringLiteral(" ft")));
    EXPECT_TRUE(Charts->Summary->Value(QStringLiteral("Tropopause")).contains(QStringLiteral("inHg")));
    EXPECT_TRUE(Charts->Summary->Value(QStringLiteral("Lowest temperature")).contains(QStringLiteral("°F")));

    const TDisplayUnits remembered = LoadDisplayUnits();
    EXPECT_EQ(remembered.Temperature, TTemperatureUnit::Fahrenheit);
    EXPECT_EQ(remembered.Altitude, TAltitudeUnit::Feet);
    EXPECT_EQ(remembered.Pressure, TPressureUnit::InchesOfMercury);
    // A second form, made after the choice, must start with the stored units and show them in its
    // boxes without being told.
    TChartsForm next;
    EXPECT_EQ(next.Units(), remembered);
    EXPECT_EQ(next.PressureUnitBox->currentText(), QStringLiteral("inHg"));
}

TEST_F(ChartsTest, EachChartSavesAsPngAndSvg) {
    Live.Append(Flight());
    Charts->SetSoundings(&Live, &Saved);
    Show();
    for (int chart = 0; chart < Charts->ChartTabs->count(); ++chart) {
        SCOPED_TRACE(Charts->ChartTabs->tabText(chart).toStdString());
        const QString png = Folder.filePath(QStringLiteral("chart%1.png").arg(chart));
        const QString svg = Folder.filePath(QStringLiteral("chart%1.svg").arg(chart));
        // Each save takes one answer from the front of the queue, so the order here has to be that
        // of the two calls below.
        Dialogs.ExportFileAnswers = {png, svg};
        ASSERT_TRUE(Charts->SaveChart(chart, TImageFormat::Png));
        ASSERT_TRUE(Charts->SaveChart(chart, TImageFormat::Svg));

        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 320);
        // Not a blank page: the traces' colours are there.
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Saturation runs from 0 to 255 and is 0 for white, grey and black. Axes, grid and
                // text in grey therefore do not count, and more than 1000 strongly coloured pixels
                // means that lines were drawn.
                coloured += pixel.saturation() > 120 ? 1 : 0;
            }
        EXPECT_GT(coloured, 1000);

        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray drawing = file.readAll();
        EXPECT_TRUE(drawing.contains("<svg"));
        // Vector lines, not one embedded picture.
        EXPECT_GT(drawing.count("<path") + drawing.count("<polyline"), 20);
        EXPECT_FALSE(drawing.contains("<image"));
    }
    // Two names are proposed per chart, PNG first. The first entry therefore belongs to the first
    // tab and the last to the SVG of the last tab, the skew-T.
    EXPECT_EQ(Dialogs.ProposedNames.first(), QStringLiteral("altitude.png"));
    EXPECT_EQ(Dialogs.ProposedNames.last(), QStringLiteral("skew-t.svg"));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());

    // Cancelled: nothing written, nothing said. Unwritable: said, not claimed.
    EXPECT_FALSE(Charts->SaveChart(0, TImageFormat::Png));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
    for (TImageFormat format : {TImageFormat::Png, TImageFormat::Svg}) {
        // The folder does not exist, so opening the file fails. The queue is refilled in each
        // round because the save uses up the answer, and without one it would count as cancelled
        // and report nothing.
        Dialogs.ExportFileAnswers = {Folder.filePath(QStringLiteral("missing-folder/chart"))};
        EXPECT_FALSE(Charts->SaveChart(1, format));
    }
    EXPECT_EQ(Dialogs.Errors.size(), 2);
}

// A viewer ignores a painter's clipping in an SVG file: a saved chart must cut its lines itself. The
// coloured lines of each chart stay inside its plot or its legend, and the legend's names inside the
// legend.
TEST_F(ChartsTest, SavedSvgChartsKeepTheirLinesInsideThePlot) {
    Live.Append(Flight());
    Live.Finish();
    Charts->SetSoundings(&Live, &Saved);
    Show();
    for (int chart = 0; chart < Charts->ChartTabs->count(); ++chart) {
        SCOPED_TRACE(Charts->ChartTabs->tabText(chart).toStdString());
        // A page that is not showing may not have its final size yet. Making it current and
        // running the events lays it out, so that the frame computed below matches the saved
        // drawing.
        Charts->ChartTabs->setCurrentIndex(chart);
        QWidget* widget = Charts->ChartTabs->widget(chart);
        QCoreApplication::processEvents();
        ASSERT_GE(widget->width(), 320); // saved at its size on the screen
        const QString svg = Folder.filePath(QStringLiteral("chart%1.svg").arg(chart));
        Dialogs.ExportFileAnswers = {svg};
        ASSERT_TRUE(Charts->SaveChart(chart, TImageFormat::Svg));
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TSvgContent content = ReadSvg(file.readAll());

        QRectF plot;
        QRectF legend;
        // A line's half width and a dot's radius may reach past the edge.
        double reach = 1.5;
        // The two kinds of chart describe their geometry differently: a flight plot has laid-out
        // axis and legend rectangles, while the skew-T computes its frame from a given size. That
        // size must be the one the chart was saved at.
        if (auto* flightPlot = qobject_cast<TFlightPlot*>(widget)) {
            plot = flightPlot->axisRect()->rect();
            legend = flightPlot->legend->outerRect();
            reach = 3.0;
        } else {
            const TSkewTFrame frame = Charts->SkewTChart->Frame(widget->size());
            plot = frame.Plot;
            legend = Charts->SkewTChart->LegendBox(frame);
        }
        // The legend's samples of the lines are drawn where the legend is, below the plot or inside it.
        const QRectF allowed = plot.adjusted(-reach, -reach, reach, reach);
        // A stroke's points may lie in either rectangle. Testing corners is enough, because a
        // rectangle is convex: a straight line between two points inside it stays inside, and so
        // does a curve whose control points are inside.
        const QRectF allowedLegend = legend.adjusted(-reach, -reach, reach, reach);
        int coloured = 0;
        for (const TSvgContent::TStroke& stroke : content.Strokes) {
            // Axes, ticks, grids and frames are black or grey and belong outside the plot too.
            if (stroke.Colour.hsvSaturation() < 60)
                continue;
            // Counted so that the test cannot pass on a drawing where no coloured line was found
            // at all.
            ++coloured;
            for (const QPointF& point : stroke.Points)
                ASSERT_TRUE(allowed.contains(point) || allowedLegend.contains(point))
                    << stroke.Colour.name().toStdString() << " at " << point.x() << ", " << point.y();
        }
        EXPECT_GE(coloured, 2); // a line and its sample in the legend at least
        // The page starts at (0,0) in the same pixels as the saved drawing, so a text that begins
        // outside it would be cut off by a viewer.
        const QRectF page(QPointF(0, 0), widget->size());
        const QFontMetricsF metrics(widget->font());
        int inLegend = 0;
        for (const TSvgContent::TText& text : content.Texts) {
            SCOPED_TRACE(text.Text.toStdString());
            EXPECT_TRUE(page.contains(text.Start));
            if (!legend.contains(text.Start))
                continue;
            ++inLegend;
            // The file gives where a text starts but not its width, so the width is measured with
            // the widget's font, with one pixel of tolerance. Texts that start elsewhere, such as
            // axis labels, are skipped above.
            EXPECT_LE(text.Start.x() + metrics.horizontalAdvance(text.Text), legend.right() + 1.0);
        }
        EXPECT_GE(inLegend, 1);
    }
}

TEST_F(ChartsTest, PointerShowsTheValuesUnderIt) {
    Live.Append(Flight());
    Charts->SetSoundings(&Live, &Saved);
    Show();
    Charts->ChartTabs->setCurrentWidget(Charts->TemperatureChart);
    TFlightPlot& chart = *Charts->TemperatureChart;
    // Brings the axis ranges and the layout up to date before coordinates are turned into pixels;
    // a stale layout would put the pointer in the wrong place.
    chart.replot();
    const QPointF point = chart.Points(0)[200];
    // Rounded to whole pixels, as a pointer position is, so the chart has to find the point close
    // to the pointer and not exactly under it.
    const QPoint at(qRound(chart.xAxis->coordToPixel(point.x())),
                    qRound(chart.yAxis->coordToPixel(point.y())));
    QTest::mouseMove(&chart, at);
    const QString text = Charts->HoverLabel->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Temperature: "))) << text.toStdString();
    // The label follows the user's locale, so the expected number is formatted with QLocale too; a
    // fixed decimal point would fail where a comma is customary.
    EXPECT_TRUE(text.contains(QLocale().toString(point.x(), 'f', 1) + QStringLiteral(" °C")))
        << text.toStdString();
    EXPECT_TRUE(chart.TextNear(QPointF(-50, -50)).isEmpty());

    Charts->ChartTabs->setCurrentWidget(Charts->SkewTChart);
    TSkewTDiagram& diagram = *Charts->SkewTChart;
    const TSkewTFrame frame = diagram.Frame(diagram.size());
    // Map gives the pixel for 700 mbar and -10 °C, and TextAt must read the same pair back from
    // it, so this also checks that both use the same frame.
    const QString skewText = diagram.TextAt(frame.Map(700.0, -10.0));
    EXPECT_TRUE(skewText.startsWith(QStringLiteral("700.0 mbar, -10.0 °C"))) << skewText.toStdString();
    // Just the beginning of the level's pressure is compared: the rows lie about 30 m apart, so
    // the nearest one need not read exactly 700.0.
    EXPECT_TRUE(skewText.contains(QStringLiteral("sounding at 70"))) << skewText.toStdString();
    EXPECT_TRUE(diagram.TextAt(QPointF(2, 2)).isEmpty());
}

// A long noisy series, against time and as a profile against height: the line drawn keeps at
// most four points per pixel along the flight, yet every extreme and the gap. Saved, it is thinned
// the same way at a finer step, so that an enlarged copy still shows what the screen would.
TEST(FlightPlotDrawing, LongSeriesDrawsFourPointsPerPixelWithItsExtremesAndGaps) {
    constexpr std::size_t Count = 50000;
    constexpr std::size_t Gap = 30000;
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(along == Qt::Horizontal ? "against time" : "against height");
        TFlightPlot plot;
        plot.resize(640, 400);
        plot.SetRunsAlong(along);
        plot.AddSeries({QStringLiteral("Rate"), Qt::red, false, true, {}});
        std::vector<QPointF> points;
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (std::size_t i = 0; i < Count; ++i) {
            // The amplitude grows from 1 to 98 over 97 samples and then starts again, so the
            // largest values are single samples among smaller ones. Thinning that kept every nth
            // point would lose them.
            const double noise = std::sin(static_cast<double>(i) * 2.3) * (1.0 + static_cast<double>(i % 97));
            const double t = static_cast<double>(i);
            // The gap is (30000, NaN) in both directions. For the profile that leaves a finite
            // 30000 as the across coordinate, far beyond the noise of at most 98, so a plot that
            // did not break the line there would show up as a wrong highest value.
            points.push_back(i == Gap                  ? QPointF(t, std::nan(""))
                             : along == Qt::Horizontal ? QPointF(t, noise)
                                                       : QPointF(noise, t));
            if (i != Gap) {
                lowest = std::min(lowest, noise);
                highest = std::max(highest, noise);
            }
        }
        plot.Append(0, points);
        // Shown, so that the plot is laid out at the size it is saved at.
        plot.show();
        QCoreApplication::processEvents();
        plot.FitAndRedraw();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        QCPCurve* line = nullptr;
        // The series' line is looked up by its type among the plot's items; with several curves
        // the last one would be taken.
        for (int i = 0; i < plot.plottableCount(); ++i)
            if (auto* curve = qobject_cast<QCPCurve*>(plot.plottable(i)))
                line = curve;
        ASSERT_NE(line, nullptr);
        const int pixels = along == Qt::Horizontal ? plot.axisRect()->width() : plot.axisRect()->height();
        const int screenPoints = line->data()->size();
        // Four points for each pixel along the flight, with two pixels to spare and one point for
        // the gap. For 560 pixels that is 4 x 562 + 1 = 2249 points out of 50000.
        EXPECT_LE(screenPoints, 4 * (pixels + 2) + 1);
        double drawnLowest = std::numeric_limits<double>::infinity();
        double drawnHighest = -drawnLowest;
        int breaks = 0;
        for (const QCPCurveData& point : *line->data()) {
            // The curve's key lies on the x axis and its value on the y axis, so the noisy
            // coordinate is the value against time and the key in a profile.
            const double across = along == Qt::Horizontal ? point.value : point.key;
            if (std::isnan(across)) {
                ++breaks;
                continue;
            }
            drawnLowest = std::min(drawnLowest, across);
            drawnHighest = std::max(drawnHighest, across);
        }
        EXPECT_EQ(breaks, 1);
        // Compared exactly, without a tolerance: thinning has to keep original samples, since
        // averaged or interpolated ones would miss the extremes by a little.
        EXPECT_EQ(drawnLowest, lowest);
        EXPECT_EQ(drawnHighest, highest);

        QCPAxis* acrossAxis = along == Qt::Horizontal ? plot.yAxis : plot.xAxis;
        // Pixels on a vertical axis grow downwards, so there the highest value has the smallest
        // pixel. Sorting the two makes the comparison the same for both directions.
        const double lowestPixel =
            std::min(acrossAxis->coordToPixel(lowest), acrossAxis->coordToPixel(highest));
        const double highestPixel =
            std::max(acrossAxis->coordToPixel(lowest), acrossAxis->coordToPixel(highest));
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(plot.size());
        // With a view box equal to the size, one unit in the file is one pixel of the plot, so the
        // points read back can be compared with coordToPixel.
        generator.setViewBox(QRect(QPoint(0, 0), plot.size()));
        plot.DrawTo(generator, plot.size());
        std::size_t savedPoints = 0;
        double savedLowest = std::numeric_limits<double>::infinity();
        double savedHighest = -savedLowest;
        // The saved line may be cut into several strokes, by the gap for instance, so points and
        // extremes are gathered over the red strokes that have at least three points.
        for (const TSvgContent::TStroke& stroke : ReadSvg(file.data()).Strokes) {
            // The legend's sample of the line has two points.
            if (stroke.Colour != QColor(Qt::red) || stroke.Points.size() < 3)
                continue;
            savedPoints += stroke.Points.size();
            for (const QPointF& point : stroke.Points) {
                savedLowest = std::min(savedLowest, along == Qt::Horizontal ? point.y() : point.x());
                savedHighest = std::max(savedHighest, along == Qt::Horizontal ? point.y() : point.x());
            }
        }
        // The lower bound shows that saving does use a finer step than the screen, the upper one
        // that the line is still thinned, to at most 16 points per pixel where the screen has 4.
        EXPECT_GT(savedPoints, static_cast<std::size_t>(screenPoints));
        EXPECT_LE(savedPoints, static_cast<std::size_t>(16 * (pixels + 2) + 1));
        EXPECT_NEAR(savedLowest, lowestPixel, 0.6); // the painter may set lines half a pixel off
        EXPECT_NEAR(savedHighest, highestPixel, 0.6);
    }
}

TEST_F(ChartsTest, SkewTBackgroundIsDrawnOncePerSizeAndOption) {
    Charts->SetSoundings(&Live, &Saved);
    Charts->ChartTabs->setCurrentWidget(Charts->SkewTChart);
    Show();
    TSkewTDiagram& diagram = *Charts->SkewTChart;
    // repaint draws at once where update would wait for the event loop, so the count can be read
    // on the next line.
    diagram.repaint();
    const int first = diagram.BackgroundDrawCount();
    // Showing and laying out the window may already have painted at more than one size, so the
    // number is a baseline for the steps below and not fixed at 1.
    EXPECT_GE(first, 1);

    // These 100 rows climb to about 3120 m. The traces change but the background does not have to,
    // so the count must stay where it was.
    Live.Append(Flight(100));
    Charts->LiveChanged();
    diagram.repaint();
    EXPECT_EQ(diagram.BackgroundDrawCount(), first);

    // From here one thing changes at a time, first the size and then the kind of diagram, and each
    // must cost exactly one new background.
    diagram.resize(diagram.size() + QSize(40, 40));
    diagram.repaint();
    EXPECT_EQ(diagram.BackgroundDrawCount(), first + 1);
    Charts->EmagramBox->setChecked(true);
    diagram.repaint();
    EXPECT_EQ(diagram.BackgroundDrawCount(), first + 2);
    EXPECT_TRUE(diagram.Emagram());
}

TEST(SkewTFrame, MapsPressureAndTemperatureBothWays) {
    // 1 is the skew-T and 0 the emagram; the checks below hold for both because the lean is
    // multiplied by the skew.
    for (double skew : {1.0, 0.0}) {
        SCOPED_TRACE(skew);
        TSkewTFrame frame;
        frame.Plot = QRectF(50, 20, 600, 500);
        frame.Skew = skew;
        // The bottom left corner of the plot is at (50, 20 + 500) in pixels: the lowest line
        // carries the bottom pressure, and the left temperature is read on that line.
        EXPECT_NEAR(frame.Map(frame.BottomPressure, frame.LeftTemperature).x(), 50.0, 1e-9);
        EXPECT_NEAR(frame.Map(frame.BottomPressure, 0).y(), 520.0, 1e-9);
        EXPECT_NEAR(frame.Map(frame.TopPressure, 0).y(), 20.0, 1e-9);
        // Height goes with log-pressure: 1050 -> 324 hPa is halfway to 100 hPa.
        EXPECT_NEAR(frame.Map(std::sqrt(1050.0 * 100.0), 0).y(), 270.0, 1e-9);
        // The isotherms lean 45 degrees in the skew-T and stand upright in the emagram.
        const QPointF low = frame.Map(1000.0, -20.0);
        const QPointF high = frame.Map(300.0, -20.0);
        // Both points share one temperature, so the sideways shift equals the rise times the skew:
        // as far right as up at 45 degrees for 1, no shift for 0.
        EXPECT_NEAR(high.x() - low.x(), skew * (low.y() - high.y()), 1e-9);
        for (auto [pressure, temperature] :
             {std::pair(850.0, 5.0), std::pair(250.0, -50.0), std::pair(100.0, -70.0)}) {
            // A round trip rather than fixed numbers: Unmap has to undo both the logarithm and the
            // lean, and the hover text depends on it.
            const auto [p, t] = frame.Unmap(frame.Map(pressure, temperature));
            EXPECT_NEAR(p, pressure, 1e-9);
            EXPECT_NEAR(t, temperature, 1e-9);
        }
    }
    // In each case the diagram ends at a round pressure below the flight's lowest one, so the
    // trace does not touch the upper edge.
    EXPECT_EQ(DiagramTopPressure(180.0), 100.0);
    EXPECT_EQ(DiagramTopPressure(60.0), 50.0);
    EXPECT_EQ(DiagramTopPressure(12.0), 10.0);
}

// A whole standard-atmosphere flight to 10 hPa with air that dries out aloft.
std::vector<TSkewTLevel> WholeFlightLevels() {
    std::vector<TSkewTLevel> levels;
    // Steps of 100 m give 306 levels. At 30500 m the pressure is about 226.3 x exp(-19500 /
    // 6341.6) = 10.5 hPa, just short of 10, which is why the diagram's top is expected at 10.
    for (double z = 0.0; z <= 30500.0; z += 100.0) {
        const double below = std::min(z, 11000.0);
        // Above 20 km the air warms by 1 °C per km, reaching -46 °C at the end, so the temperature
        // trace turns back to the right.
        const double temperature = 15.0 - 0.0065 * below + (z > 20000.0 ? 0.001 * (z - 20000.0) : 0.0);
        const double pressure = 1013.25 * std::pow(1.0 - 2.25577e-5 * below, 5.25588) *
                                std::exp(-std::max(0.0, z - 11000.0) / 6341.6);
        // The dew point stays 5 °C below the temperature up to 2 km, then the spread jumps to 9
        // and grows to 66 °C at the top, a dew point of -112 °C. Such dry air makes the range
        // stretch far to the left.
        levels.push_back({pressure, temperature, temperature - (z < 2000.0 ? 5.0 : 5.0 + z / 500.0), z});
    }
    return levels;
}

// In the skew-T and in the emagram, at a wide and a square size, every point of both traces lies
// inside the plot. (In a plot much taller than wide, isotherms at 45 degrees carry the upper air out
// of any range.)
TEST(SkewTFrame, RangeFollowsTheFlight) {
    const std::vector<TSkewTLevel> levels = WholeFlightLevels();
    for (const bool emagram : {false, true})
        for (const QSize size : {QSize(900, 600), QSize(700, 700)}) {
            SCOPED_TRACE(std::to_string(emagram) + " " + std::to_string(size.width()));
            TSkewTDiagram diagram;
            diagram.SetEmagram(emagram);
            // The levels go in before the frame is asked for, because the temperature range and
            // the top pressure are derived from them.
            diagram.AppendLevels(levels);
            const TSkewTFrame frame = diagram.Frame(size);
            EXPECT_EQ(frame.TopPressure, 10.0);
            // Half a pixel of tolerance takes up rounding for points that fall on the edge.
            const QRectF inside = frame.Plot.adjusted(-0.5, -0.5, 0.5, 0.5);
            for (const TSkewTLevel& level : levels)
                for (double t : {level.Temperature, level.DewPoint})
                    ASSERT_TRUE(inside.contains(frame.Map(level.Pressure, t)))
                        << level.Pressure << " hPa, " << t << " degC";
            // Round temperatures at the corners, so that the isotherms meet the edge at their labels.
            EXPECT_EQ(std::fmod(frame.LeftTemperature, 10.0), 0.0);
        }
}

// The names written on the background lines, before a flight and after one to 10 hPa, in both
// diagrams, both temperature units and from a small window to a large one: every family of lines is
// named, and every name lies inside the plot, clear of the legend and of the other names.
TEST(SkewTFrame, LineNamesLieInsideThePlotApart) {
    // Two flight states, two diagrams, two units and three sizes make 24 combinations; the trace
    // names the one that failed.
    for (const bool flown : {false, true})
        for (const bool emagram : {false, true})
            for (const auto unit : {TTemperatureUnit::Celsius, TTemperatureUnit::Fahrenheit})
                for (const QSize size : {QSize(1180, 720), QSize(700, 700), QSize(420, 380)}) {
                    SCOPED_TRACE(QStringLiteral("flown %1, emagram %2, unit %3, %4 x %5")
                                     .arg(flown)
                                     .arg(emagram)
                                     .arg(static_cast<int>(unit))
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
                    TSkewTDiagram diagram;
                    diagram.SetEmagram(emagram);
                    TDisplayUnits units;
                    units.Temperature = unit;
                    diagram.SetUnits(units);
                    // Without a flight the diagram falls back on its own range, which must leave
                    // room for the names as well.
                    if (flown)
                        diagram.AppendLevels(WholeFlightLevels());
                    const TSkewTFrame frame = diagram.Frame(size);
                    const QRectF legend = diagram.LegendBox(frame);
                    EXPECT_TRUE(frame.Plot.contains(legend));
                    const std::vector<TSkewTLineLabel> labels = diagram.LineLabels(frame);
                    // Labels carry no family of their own, so lines are told apart by colour; two
                    // families sharing one would be counted as one and fail the check below.
                    std::map<QRgb, int> perFamily;
                    for (std::size_t i = 0; i < labels.size(); ++i) {
                        const TSkewTLineLabel& label = labels[i];
                        SCOPED_TRACE(label.Text.toStdString());
                        ++perFamily[label.Colour.rgb()];
                        EXPECT_FALSE(label.Text.isEmpty());
                        EXPECT_TRUE(frame.Plot.contains(label.Box));
                        EXPECT_FALSE(label.Box.intersects(legend));
                        // Comparing with the earlier labels alone covers each pair once and keeps
                        // a label from being compared with itself.
                        for (std::size_t j = 0; j < i; ++j)
                            EXPECT_FALSE(label.Box.intersects(labels[j].Box)) << labels[j].Text.toStdString();
                    }
                    // Dry and moist adiabats and mixing-ratio lines; in the skew-T also the isotherms
                    // that lean in from the left edge.
                    EXPECT_EQ(perFamily.size(), emagram ? 3u : 4u);
                    for (const auto& [colour, count] : perFamily)
                        EXPECT_GE(count, 2) << std::hex << colour;
                }
}

TEST(SummaryLines, TheSummaryItemsWithTheLocalesDecimalSeparator) {
    TFlightSummary summary;
    summary.MeanAscentRate = 5.0;
    summary.Warning = "Capture began in flight.";
    // Returns the text of the first line with this caption. A missing caption gives a readable
    // placeholder, so the failure says what was wrong.
    const auto value = [](const auto& lines, const char* caption) {
        for (const auto& [name, text] : lines)
            if (name == QString::fromLatin1(caption))
                return text;
        return QStringLiteral("(no such line)");
    };
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto german = SummaryLines(summary, TDisplayUnits());
    // Restored right after the call and before the checks, because the default locale is shared by
    // the whole program and would otherwise carry over into other tests.
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(value(german, "Mean ascent rate"), QStringLiteral("5,0 m/s"));
    EXPECT_EQ(value(german, "Warning"), QStringLiteral("Capture began in flight."));
    // No summary item may be dropped or added when the items are turned into lines.
    EXPECT_EQ(german.size(), SummaryItems(summary, TDisplayUnits()).size());
}
