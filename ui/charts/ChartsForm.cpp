// The Charts window: the charts' tabs, the summary, the source selector, units and saving.
#include "ui/charts/ChartsForm.h"

#include "sounding/LineFit.h"
#include "ui/EventHandler.h"
#include "ui/UserDialogs.h"
#include "ui/charts/ChartMeasure.h"
#include "ui/charts/FlightPlot.h"
#include "ui/charts/LevelsTable.h"
#include "ui/charts/SkewTDiagram.h"
#include "ui/charts/SummaryPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

// Shows one of two flights, live or saved, on four point charts and a skew-T, beside a summary and
// a table of levels. ShownSounding picks the flight. Redraw empties the charts and DrawNewRows
// brings them up to date, passing rows to DrawRows, which turns them into display units and
// minutes since StartTime. DrawnRows, DrawnRevision and SkewTRows record how far the charts have
// got, so arriving rows cost little. Because the charts hold converted values, a change of flight
// or units has to go through Redraw.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Writes a number the way the default locale does, so separators follow the user's settings:
// 12345.6 with 0 decimals reads 12,346 in an English locale.
QString Number(double value, int decimals) {
    return QLocale().toString(value, 'f', decimals);
}

// The parent owns the box. The order of items matters: callers read index 0 as the first choice
// and any other index as the second.
QComboBox* UnitBox(const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

} // namespace

// The order of the steps matters. CreateMeasures dereferences the charts that CreateCharts makes,
// CreateOptionsBar connects to SkewTChart, and the splitter takes ChartTabs, so the charts come
// first.
TChartsForm::TChartsForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Charts"));
    CreateCharts();
    CreateMeasures();
    CreateMenus();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(CreateOptionsBar());
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->addWidget(ChartTabs);
    auto* side = new QSplitter(Qt::Vertical, splitter);
    Summary = new TSummaryPanel(side);
    LevelsTable = new TLevelsTable(side);
    side->addWidget(Summary);
    side->addWidget(LevelsTable);
    splitter->addWidget(side);
    // Extra width goes to the charts; the side panels keep theirs when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    HoverLabel = new QLabel(this);
    HoverLabel->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(HoverLabel, 1);
    // setChecked emits toggled when it changes the box, so a remembered "on" runs
    // ShowStandardAtmosphere already here, once the charts and side panels exist.
    StandardAtmosphereBox->setChecked(LoadStandardAtmosphereShown());
    // Fills the window for the first time. SetUnits ends in Redraw, which uses the measures,
    // charts, Summary and levels, so it has to follow their creation. Both flights are still null
    // here and are drawn as an empty flight.
    SetUnits(LoadDisplayUnits());
    resize(1200, 760);
}

void TChartsForm::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* png = file->addAction(QStringLiteral("Save chart as &PNG..."));
    QAction* svg = file->addAction(QStringLiteral("Save chart as &SVG..."));
    file->addSeparator();
    QAction* importReference = file->addAction(QStringLiteral("&Import reference sounding..."));
    QAction* removeReference = file->addAction(QStringLiteral("&Remove reference sounding"));
    connect(importReference, &QAction::triggered, this, Handler([this] { ImportReference(); }));
    connect(removeReference, &QAction::triggered, this, Handler([this] { RemoveReference(); }));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"));
    png->setShortcut(QKeySequence::Save);
    close->setShortcut(QKeySequence::Close);
    // The tab index is read when the action is triggered, so the save applies to the chart in
    // front at that moment.
    connect(png, &QAction::triggered, this,
            Handler([this] { SaveChart(ChartTabs->currentIndex(), TImageFormat::Png); }));
    connect(svg, &QAction::triggered, this,
            Handler([this] { SaveChart(ChartTabs->currentIndex(), TImageFormat::Svg); }));
    connect(close, &QAction::triggered, this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* copy = edit->addAction(QStringLiteral("&Copy measurement"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setToolTip(
        QStringLiteral("Drag over a stretch of the altitude or temperature chart to measure it"));
    connect(copy, &QAction::triggered, this, Handler(this, &TChartsForm::CopyMeasurement));
}

// Gives two charts a callback that turns a dragged stretch into a text and the two ends of the
// fitted line. The callbacks read the flight, StartTime and units when they run, so they need no
// renewal when these change.
void TChartsForm::CreateMeasures() {
    AltitudeMeasure =
        new TChartMeasure(*AltitudeChart, TChartMeasure::TAlong::X, [this](double from, double to) {
            const TSounding* sounding = ShownSounding();
            // The drag comes in minutes on the chart's axis, while the fit wants the rows' own
            // time in seconds: 2.5 min becomes StartTime + 150. With no flight, an empty fit goes
            // on to the text.
            const TStretchFit fit =
                sounding != nullptr ? FitAscentRate(*sounding, StartTime + from * 60.0, StartTime + to * 60.0)
                                    : TStretchFit();
            // Finds the fitted line's end for drawing. The line is in metres against absolute
            // seconds, so minutes are converted back before use and the altitude is put into
            // display units afterwards.
            const auto at = [&](double minutes) {
                const double altitude = fit.Line.Intercept + fit.Line.Slope * (StartTime + minutes * 60.0);
                return QPointF(minutes, DisplayUnits.AltitudeValue(altitude));
            };
            return TChartMeasure::TResult{
                QString::fromStdString(AscentRateText(fit, DisplayUnits, StartTime)), at(from), at(to)};
        });
    TemperatureMeasure =
        new TChartMeasure(*TemperatureChart, TChartMeasure::TAlong::Y, [this](double from, double to) {
            const TSounding* sounding = ShownSounding();
            // Heights on this chart's axis are in the chosen unit, but the fit works in metres.
            // Without this step a drag in feet would pick rows about three times too high.
            const auto metres = [this](double value) {
                return DisplayUnits.Feet() ? FeetToMetres(value) : value;
            };
            const TStretchFit fit =
                sounding != nullptr ? FitLapseRate(*sounding, metres(from), metres(to)) : TStretchFit();
            // The fitted slope is in degrees Celsius per kilometre, hence the division by 1000.
            // With an intercept of 15 and a slope of -6.5, a height of 2000 m gives 2 °C, drawn at
            // 35.6 when the chart is in Fahrenheit. The height itself goes back unchanged, already
            // in chart units.
            const auto at = [&](double height) {
                const double celsius = fit.Line.Intercept + fit.Line.Slope * metres(height) / 1000.0;
                return QPointF(DisplayUnits.TemperatureValue(celsius), height);
            };
            return TChartMeasure::TResult{QString::fromStdString(LapseRateText(fit, DisplayUnits)), at(from),
                                          at(to)};
        });
}

// Copies from the chart in front; on the humidity, pressure and skew-T tabs the command does
// nothing, as they have no measure.
void TChartsForm::CopyMeasurement() {
    if (ChartTabs->currentWidget() == AltitudeChart)
        AltitudeMeasure->Copy();
    else if (ChartTabs->currentWidget() == TemperatureChart)
        TemperatureMeasure->Copy();
}

QWidget* TChartsForm::CreateOptionsBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    SourceBox = UnitBox({QStringLiteral("Live flight"), QStringLiteral("Saved file")}, bar);
    EmagramBox = new QCheckBox(QStringLiteral("&Emagram (no skew)"), bar);
    StandardAtmosphereBox = new QCheckBox(QStringLiteral("Standar&d atmosphere"), bar);
    StandardAtmosphereBox->setToolTip(QStringLiteral(
        "The 1976 standard atmosphere as a dashed line on the temperature chart and the skew-T"));
    TemperatureUnitBox = UnitBox({QStringLiteral("°C"), QStringLiteral("°F")}, bar);
    AltitudeUnitBox = UnitBox({QStringLiteral("m"), QStringLiteral("ft")}, bar);
    PressureUnitBox = UnitBox({QStringLiteral("mbar"), QStringLiteral("inHg")}, bar);
    auto* showLabel = new QLabel(QStringLiteral("&Show:"), bar);
    showLabel->setBuddy(SourceBox);
    layout->addWidget(showLabel);
    layout->addWidget(SourceBox);
    layout->addSpacing(16);
    layout->addWidget(EmagramBox);
    layout->addWidget(StandardAtmosphereBox);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Units:"), bar));
    layout->addWidget(TemperatureUnitBox);
    layout->addWidget(AltitudeUnitBox);
    layout->addWidget(PressureUnitBox);

    // The signal activated comes from a user's choice and not from setCurrentIndex, so SetSource
    // can move this box without calling itself.
    connect(SourceBox, &QComboBox::activated, this, Handler([this] {
                SetSource(SourceBox->currentIndex() == 0 ? TChartSource::Live : TChartSource::Saved);
            }));
    connect(EmagramBox, &QCheckBox::toggled, SkewTChart,
            Handler([this] { SkewTChart->SetEmagram(EmagramBox->isChecked()); }));
    // Also on activated: SetUnits sets these three boxes one by one, and a signal that answered to
    // that would save and redraw with a half-changed set of units.
    for (QComboBox* box : {TemperatureUnitBox, AltitudeUnitBox, PressureUnitBox})
        connect(box, &QComboBox::activated, this, Handler(this, &TChartsForm::UnitsChosen));
    // Unlike activated, toggled also fires when code changes the box, which the constructor relies
    // on to apply the remembered choice.
    connect(StandardAtmosphereBox, &QCheckBox::toggled, this,
            Handler([this] { ShowStandardAtmosphere(StandardAtmosphereBox->isChecked()); }));
    return bar;
}

void TChartsForm::CreateCharts() {
    ChartTabs = new QTabWidget(this);
    AltitudeChart = new TFlightPlot;
    TemperatureChart = new TFlightPlot;
    HumidityChart = new TFlightPlot;
    PressureChart = new TFlightPlot;
    SkewTChart = new TSkewTDiagram;
    // The profiles climb with the flight; the altitude chart follows the time.
    for (TFlightPlot* profile : {TemperatureChart, HumidityChart, PressureChart})
        profile->SetRunsAlong(Qt::Vertical);
    // The scale and the ticker are separate settings, so both are needed for logarithmic ticks.
    // The scale has to be set before rows arrive, because ReplaceFrom looks at it to keep values
    // of zero or less out of the axis bounds.
    PressureChart->xAxis->setScaleType(QCPAxis::stLogarithmic);
    PressureChart->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    // The tab order is also the chart index used for saving: ChartFileName lists its names in this
    // same order.
    ChartTabs->addTab(AltitudeChart, QStringLiteral("&Altitude and ascent rate"));
    ChartTabs->addTab(TemperatureChart, QStringLiteral("&Temperature"));
    ChartTabs->addTab(HumidityChart, QStringLiteral("&Humidity"));
    ChartTabs->addTab(PressureChart, QStringLiteral("&Pressure"));
    ChartTabs->addTab(SkewTChart, QStringLiteral("S&kew-T"));

    // HoverLabel does not exist yet; the handlers look the member up when a signal arrives, after
    // the constructor has made it.
    for (TFlightPlot* chart : {AltitudeChart, TemperatureChart, HumidityChart, PressureChart})
        connect(chart, &TFlightPlot::Hovered, this,
                [this](const QString& text) { HoverLabel->setText(text); });
    connect(SkewTChart, &TSkewTDiagram::Hovered, this,
            [this](const QString& text) { HoverLabel->setText(text); });

    // Each series describes its points in the units in use when the pointer rests on them.
    const auto altitudeAt = [this](double y) {
        return QStringLiteral(" at ") + Number(y, 0) + QLatin1Char(' ') +
               QString::fromUtf8(DisplayUnits.AltitudeSymbol());
    };
    // DrawRows addresses series by number, so the order of the AddSeries calls counts: the first
    // on a chart is 0, the second 1. The values handed to these texts are already in display units
    // and just get a symbol.
    AltitudeChart->AddSeries(
        {QStringLiteral("Altitude"), QColor(31, 80, 160), false, false, [this](double x, double y) {
             return Number(y, 0) + QLatin1Char(' ') + QString::fromUtf8(DisplayUnits.AltitudeSymbol()) +
                    QStringLiteral(" after ") + Number(x, 1) + QStringLiteral(" min");
         }});
    // The two flags put the rate on the right axis and draw it as a plain line: no dots or rings,
    // no further smoothing, and zero kept within the axis range.
    AltitudeChart->AddSeries(
        {QStringLiteral("Ascent rate"), QColor(230, 120, 20), true, true, [this](double x, double y) {
             return Number(y, 1) + QLatin1Char(' ') + QString::fromUtf8(DisplayUnits.RateSymbol()) +
                    QStringLiteral(" after ") + Number(x, 1) + QStringLiteral(" min");
         }});
    // altitudeAt is captured by value, since the series keep these functions long after
    // CreateCharts has returned.
    const auto temperatureText = [this, altitudeAt](double x, double y) {
        return Number(x, 1) + QLatin1Char(' ') + QString::fromUtf8(DisplayUnits.TemperatureSymbol()) +
               altitudeAt(y);
    };
    TemperatureChart->AddSeries(
        {QStringLiteral("Temperature"), QColor(214, 39, 40), false, false, temperatureText});
    TemperatureChart->AddSeries(
        {QStringLiteral("Dew point"), QColor(31, 119, 180), false, false, temperatureText});
    HumidityChart->AddSeries(
        {QStringLiteral("Relative humidity"), QColor(23, 140, 140), false, false,
         [altitudeAt](double x, double y) { return Number(x, 0) + QStringLiteral(" %") + altitudeAt(y); }});
    PressureChart->AddSeries({QStringLiteral("Pressure"), QColor(110, 60, 170), false, false,
                              [this, altitudeAt](double x, double y) {
                                  return Number(x, DisplayUnits.PressureDecimals() + 1) + QLatin1Char(' ') +
                                         QString::fromUtf8(DisplayUnits.PressureSymbol()) + altitudeAt(y);
                              }});
}

void TChartsForm::SetAxisTitles() {
    const QString altitude =
        QStringLiteral("Altitude (%1)").arg(QString::fromUtf8(DisplayUnits.AltitudeSymbol()));
    AltitudeChart->xAxis->setLabel(QStringLiteral("Time since the first frame (min)"));
    AltitudeChart->yAxis->setLabel(altitude);
    AltitudeChart->yAxis2->setLabel(
        QStringLiteral("Ascent rate (%1)").arg(QString::fromUtf8(DisplayUnits.RateSymbol())));
    TemperatureChart->xAxis->setLabel(QStringLiteral("Temperature and dew point (%1)")
                                          .arg(QString::fromUtf8(DisplayUnits.TemperatureSymbol())));
    HumidityChart->xAxis->setLabel(QStringLiteral("Relative humidity (%)"));
    PressureChart->xAxis->setLabel(
        QStringLiteral("Pressure (%1, logarithmic)").arg(QString::fromUtf8(DisplayUnits.PressureSymbol())));
    for (TFlightPlot* chart : {TemperatureChart, HumidityChart, PressureChart})
        chart->yAxis->setLabel(altitude);
}

// Starts from nothing even if the pointers are the same as before. Either may be null, which shows
// as an empty flight.
void TChartsForm::SetSoundings(const TSounding* live, const TSounding* saved) {
    Live = live;
    Saved = saved;
    Redraw();
}

// The box is set before the early return, so it agrees with the source even when nothing needs
// drawing.
void TChartsForm::SetSource(TChartSource source) {
    SourceBox->setCurrentIndex(source == TChartSource::Live ? 0 : 1);
    if (source == Shown)
        return;
    Shown = source;
    Redraw();
}

// DisplayUnits is stored first because SetAxisTitles and Redraw read it. The final Redraw converts
// the rows again from the flight's own values, so switching units back and forth loses no
// precision.
void TChartsForm::SetUnits(const TDisplayUnits& units) {
    DisplayUnits = units;
    TemperatureUnitBox->setCurrentIndex(units.Temperature == TTemperatureUnit::Celsius ? 0 : 1);
    AltitudeUnitBox->setCurrentIndex(units.Altitude == TAltitudeUnit::Metres ? 0 : 1);
    PressureUnitBox->setCurrentIndex(units.Pressure == TPressureUnit::Millibar ? 0 : 1);
    SkewTChart->SetUnits(units);
    SetAxisTitles();
    Redraw();
}

// Builds the units from the boxes and saves them. Saving happens here and not in SetUnits, so
// units set by code are not remembered as the user's choice.
void TChartsForm::UnitsChosen() {
    TDisplayUnits units;
    units.Temperature =
        TemperatureUnitBox->currentIndex() == 0 ? TTemperatureUnit::Celsius : TTemperatureUnit::Fahrenheit;
    units.Altitude = AltitudeUnitBox->currentIndex() == 0 ? TAltitudeUnit::Metres : TAltitudeUnit::Feet;
    units.Pressure =
        PressureUnitBox->currentIndex() == 0 ? TPressureUnit::Millibar : TPressureUnit::InchesOfMercury;
    SaveDisplayUnits(units);
    SetUnits(units);
}

const TSounding* TChartsForm::ShownSounding() const {
    return Shown == TChartSource::Live ? Live : Saved;
}

// A change to the flight that is not shown needs no work: SetSource redraws in full when that
// flight is chosen.
void TChartsForm::LiveChanged() {
    if (Shown == TChartSource::Live)
        DrawNewRows();
}

void TChartsForm::SavedChanged() {
    if (Shown == TChartSource::Saved)
        Redraw();
}

// Goes through a full redraw because the row and revision counters belong to the previous flight;
// a new one with as many rows could not be told apart by its length.
void TChartsForm::SetSavedSounding(const TSounding* saved) {
    Saved = saved;
    SavedChanged();
}

// Appends where it can. If a replay moved back and left fewer rows than drawn, DrawNewRows notices
// and redraws.
void TChartsForm::SavedGrew() {
    if (Shown == TChartSource::Saved)
        DrawNewRows();
}

void TChartsForm::Redraw() {
    // A measurement belongs to the flight and units it was made in.
    AltitudeMeasure->Clear();
    TemperatureMeasure->Clear();
    FollowShownReference();
    DrawReferences();
    for (TFlightPlot* chart : {AltitudeChart, TemperatureChart, HumidityChart, PressureChart})
        chart->ClearSeries();
    SkewTChart->ClearLevels();
    // With the counters at zero DrawNewRows takes the whole flight and a new StartTime. It also
    // ends the recursion: DrawNewRows calls back here when there are fewer rows than DrawnRows,
    // which cannot be true of zero.
    DrawnRows = DrawnRevision = 0;
    SkewTRows = 0;
    DrawNewRows();
}

// Brings the charts up to the flight's present state. It is also the second half of Redraw, so it
// has to cope with no flight, an empty one and one nothing has been drawn of.
void TChartsForm::DrawNewRows() {
    const TSounding* sounding = ShownSounding();
    const std::vector<TSoundingPoint> none;
    const std::vector<TSoundingPoint>& points = sounding != nullptr ? sounding->Points() : none;
    // Fewer rows than drawn: the flight was emptied or replaced.
    if (points.size() < DrawnRows) {
        Redraw();
        return;
    }
    // The zero of the time axis is taken from the first row and then kept, since points already
    // drawn were placed by it.
    if (DrawnRows == 0 && !points.empty())
        StartTime = points.front().Time;
    // A new live flight has a data file of its own, and perhaps a reference remembered with it.
    if (ReferenceOf != ShownDataFile()) {
        FollowShownReference();
        DrawReferences();
    }
    // Begins at the earliest row revised since the last drawing, capped at the rows drawn so that
    // none is skipped. With 100 rows drawn, a revision from row 90 redraws 90 onwards; an answer
    // of 120 still starts at 100.
    const std::size_t from =
        sounding != nullptr ? std::min(sounding->RevisedFrom(DrawnRevision), DrawnRows) : std::size_t{0};
    // A part at a time, so that a loaded flight of a million rows is never held twice over.
    constexpr std::size_t Part = 16384;
    // Parts must go in rising order, because ReplaceFrom cuts a series off at begin before adding
    // to it. For 40000 rows from 0 they are [0, 16384), [16384, 32768) and [32768, 40000).
    for (std::size_t begin = from; begin < points.size(); begin += Part)
        DrawRows(points, begin, std::min(points.size(), begin + Part));
    // The skew-T takes the ascent rows once they are settled.
    std::vector<TSkewTLevel> levels;
    const std::size_t settled = sounding != nullptr ? sounding->SettledRows() : 0;
    // SkewTRows counts rows looked at, not levels added, so rows that were passed over are not
    // examined again. The settled count must not exceed the number of points.
    for (std::size_t i = SkewTRows; i < settled; ++i) {
        const TSoundingPoint& point = points[i];
        if (sounding->IsAscentRow(i) && std::isfinite(point.Pressure))
            levels.push_back({point.Pressure, point.Temperature, point.DewPoint, point.Altitude});
    }
    // The diagram is only added to here, so the counter never steps back; otherwise a lower
    // settled count would lead to the same levels being appended twice.
    SkewTRows = std::max(SkewTRows, settled);
    SkewTChart->AppendLevels(levels);
    DrawnRows = points.size();
    DrawnRevision = sounding != nullptr ? sounding->Revision() : 0;

    const TFlightSummary summary = sounding != nullptr ? sounding->Summary() : TFlightSummary();
    SkewTChart->SetMarks(summary.TropopausePressure, summary.TropopauseAltitude, summary.LclPressure,
                         summary.LclTemperature);
    Summary->Show(summary, DisplayUnits);
    ShowLevels();
    // Marks are in minutes on the time axis: a launch 300 s after the first row stands at 5.
    // SetMarks leaves out a time that is not finite.
    AltitudeChart->SetMarks({{(summary.LaunchTime - StartTime) / 60.0, QStringLiteral("Launch")},
                             {(summary.BurstTime - StartTime) / 60.0, QStringLiteral("Burst")}});
    // Hidden charts get new axis ranges but put off their painting until shown.
    for (TFlightPlot* chart : {AltitudeChart, TemperatureChart, HumidityChart, PressureChart})
        chart->FitAndRedraw();
}

// Converts a part of the flight into one column per series. Each column gets an entry for each
// row, missing values included, so that an index in a chart stays the row's number in the flight.
void TChartsForm::DrawRows(const std::vector<TSoundingPoint>& points, std::size_t begin, std::size_t end) {
    const TDisplayUnits& u = DisplayUnits;
    // Stands for "no ring here": ReplaceFrom skips such gaps, yet the columns keep their length.
    const QPointF notDoubtful(NaN, NaN);
    std::vector<QPointF> altitude, rates, temperature, dewPoint, humidity, pressure;
    std::vector<QPointF> doubtfulAltitude, doubtfulTemperature, doubtfulHumidity, doubtfulPressure;
    const auto minutes = [this](const TSoundingPoint& point) { return (point.Time - StartTime) / 60.0; };
    for (std::size_t i = begin; i < end; ++i) {
        const TSoundingPoint& point = points[i];
        const TSoundingSample& received = point.Received;
        const double height = u.AltitudeValue(point.Altitude);
        // A doubtful value is drawn at the height it was received with.
        const double receivedHeight = u.AltitudeValue(received.Altitude);
        // Tests one bit of the row's flags, as a row can have several doubtful values at once.
        const auto doubtful = [&](TDoubtful flag, QPointF at) {
            return (point.Doubtful & flag) != 0 ? at : notDoubtful;
        };
        altitude.emplace_back(minutes(point), height);
        rates.emplace_back(minutes(point), u.RateValue(point.AscentRate));
        temperature.emplace_back(u.TemperatureValue(point.Temperature), height);
        dewPoint.emplace_back(u.TemperatureValue(point.DewPoint), height);
        humidity.emplace_back(point.Humidity, height);
        pressure.emplace_back(u.PressureValue(point.Pressure), height);
        // The altitude's ring follows the pressure flag, so a doubtful pressure is ringed on both
        // the altitude and the pressure chart.
        doubtfulAltitude.push_back(doubtful(DoubtfulPressure, {minutes(point), receivedHeight}));
        doubtfulTemperature.push_back(
            doubtful(DoubtfulTemperature, {u.TemperatureValue(received.Temperature), receivedHeight}));
        doubtfulHumidity.push_back(doubtful(DoubtfulHumidity, {received.Humidity, receivedHeight}));
        doubtfulPressure.push_back(
            doubtful(DoubtfulPressure, {u.PressureValue(received.Pressure), receivedHeight}));
    }
    // The rates and dew points go without a column of doubtful values, so they get no rings.
    AltitudeChart->ReplaceFrom(0, begin, altitude, doubtfulAltitude);
    AltitudeChart->ReplaceFrom(1, begin, rates);
    TemperatureChart->ReplaceFrom(0, begin, temperature, doubtfulTemperature);
    TemperatureChart->ReplaceFrom(1, begin, dewPoint);
    HumidityChart->ReplaceFrom(0, begin, humidity, doubtfulHumidity);
    PressureChart->ReplaceFrom(0, begin, pressure, doubtfulPressure);
}

QString TChartsForm::ChartFileName(int chart) const {
    static const std::array<QString, 5> names{QStringLiteral("altitude"), QStringLiteral("temperature"),
                                              QStringLiteral("humidity"), QStringLiteral("pressure"),
                                              QStringLiteral("skew-t")};
    // at() throws for an index outside the five names; a negative one becomes a huge number in the
    // cast and is refused too.
    return names.at(static_cast<std::size_t>(chart));
}

void TChartsForm::DrawChart(int chart, QPaintDevice& device, const QSize& size) {
    // The cast yields null for a tab that is no TFlightPlot, which among these tabs means the
    // skew-T. An index without a tab would end up there as well, so callers check it first.
    if (auto* plot = qobject_cast<TFlightPlot*>(ChartTabs->widget(chart)))
        plot->DrawTo(device, size);
    else
        SkewTChart->DrawTo(device, size);
}

bool TChartsForm::SaveChart(int chart, TImageFormat format) {
    // Covers the -1 that currentIndex gives when there is no current tab.
    if (chart < 0 || chart >= ChartTabs->count())
        return false;
    const bool png = format == TImageFormat::Png;
    const QString suffix = png ? QStringLiteral("png") : QStringLiteral("svg");
    // FlightFiles is tested first because calling an empty std::function throws; without it the
    // list of files to protect is empty.
    const QString fileName =
        ChooseFileToWrite(this, FlightFiles ? FlightFiles() : std::vector<std::string>(), [&] {
            return UserDialogs().ChooseExportFile(
                this, QStringLiteral("Save chart"), ChartFileName(chart) + QLatin1Char('.') + suffix,
                png ? QStringLiteral("PNG images (*.png)") : QStringLiteral("SVG drawings (*.svg)"));
        });
    if (fileName.isEmpty())
        return false;
    QWidget* widget = ChartTabs->widget(chart);
    // A chart that has never been laid out is saved at a size that reads well on a page.
    const QSize size = widget->size().width() >= 320 ? widget->size() : QSize(900, 600);
    const auto draw = [&](QPaintDevice& device) { DrawChart(chart, device, size); };
    bool written = false;
    if (png) {
        QImage image(size, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the background has to be filled before drawing.
        image.fill(Qt::white);
        draw(image);
        // The format is named outright, so the content is PNG whatever extension the user typed.
        written = image.save(fileName, "PNG");
    } else {
        // The file is opened here rather than by the generator, so that a failure to open or write
        // can be seen and reported.
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QSvgGenerator generator;
            generator.setOutputDevice(&file);
            generator.setSize(size);
            // The text is measured as on the screen, so that it fits its boxes in the file as well.
            generator.setResolution(widget->logicalDpiX());
            // Makes one drawing unit equal one pixel of size, so the chart's coordinates fit the
            // page exactly.
            generator.setViewBox(QRect(QPoint(0, 0), size));
            // Drops the keyboard mnemonic's mark: "S&kew-T" becomes "Skew-T".
            generator.setTitle(ChartTabs->tabText(chart).remove(QLatin1Char('&')));
            draw(generator);
            // The generator writes its output when painting ends, which has happened by the time
            // draw returns; flush then pushes out buffered bytes, so that a full disk shows up as
            // an error here.
            written = file.flush() && file.error() == QFileDevice::NoError;
        }
    }
    // Cancelling has returned earlier without a message; what arrives here unwritten is a real
    // failure.
    if (!written)
        UserDialogs().Error(this, QStringLiteral("Could not write the chart to %1.").arg(fileName));
    return written;
}
