// The Charts window: the flight as pictures, for the live flight or the saved file, with its summary.
#pragma once

#include "sounding/Reference.h"
#include "sounding/Sounding.h"
#include "ui/charts/DisplayUnits.h"

#include <QMainWindow>
#include <QPaintDevice>
#include <QSize>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class TChartMeasure;
class TFlightPlot;
class TLevelsTable;
class TSkewTDiagram;
class TSummaryPanel;

enum class TChartSource { Live, Saved };
enum class TImageFormat { Png, Svg };

class TChartsForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TChartsForm(QWidget* parent = nullptr);

    // The two flights the selector chooses from; both outlive the window (the main window holds them).
    void SetSoundings(const TSounding* live, const TSounding* saved);
    void SetSource(TChartSource source);
    // The data files that a saved chart must never replace, asked for when saving.
    void SetFlightFiles(std::function<std::vector<std::string>()> files) { FlightFiles = std::move(files); }
    // The data file of each flight: its side file remembers the flight's reference sounding.
    void SetDataFiles(std::function<std::string(TChartSource)> files) { DataFiles = std::move(files); }
    TChartSource Source() const { return Shown; }
    void SetUnits(const TDisplayUnits& units);
    const TDisplayUnits& Units() const { return DisplayUnits; }

    // A flight changed: rows were added, or it was emptied or replaced. Added rows are drawn on top
    // of what is there; anything else draws the flight again.
    void LiveChanged();
    void SavedChanged();
    // The saved flight is now that one (a replay began or ended); it outlives the window.
    void SetSavedSounding(const TSounding* saved);
    // The saved flight grew or was taken back (a replay moved): new rows are drawn on top.
    void SavedGrew();

    // Asks for a reference sounding file, shows it with the flight shown and remembers it beside
    // that flight's data file; false when cancelled or when the file is no sounding (then nothing
    // changes and a box says why).
    bool ImportReference();
    // Forgets the shown flight's reference sounding, its side file too.
    void RemoveReference();
    const TReferenceSounding& Reference() const { return ShownReference; }
    // What the standard-levels table compares with: the imported reference, else the standard
    // atmosphere when it is switched on; nullptr for neither.
    const TReferenceSounding* TableReference() const;

    // Asks for a file name and saves the chart on tab `chart`; false when cancelled or not written.
    bool SaveChart(int chart, TImageFormat format);
    // Draws chart (a tab's index) at a size onto a device: an image, an SVG generator.
    void DrawChart(int chart, QPaintDevice& device, const QSize& size);

    QComboBox* SourceBox = nullptr;
    QTabWidget* ChartTabs = nullptr;
    TFlightPlot* AltitudeChart = nullptr;
    TFlightPlot* TemperatureChart = nullptr;
    TFlightPlot* HumidityChart = nullptr;
    TFlightPlot* PressureChart = nullptr;
    TSkewTDiagram* SkewTChart = nullptr;
    QCheckBox* EmagramBox = nullptr;
    QCheckBox* StandardAtmosphereBox = nullptr;
    TLevelsTable* LevelsTable = nullptr;
    QComboBox* TemperatureUnitBox = nullptr;
    QComboBox* AltitudeUnitBox = nullptr;
    QComboBox* PressureUnitBox = nullptr;
    TSummaryPanel* Summary = nullptr;
    QLabel* HoverLabel = nullptr;
    // Drag over the altitude chart for the ascent rate, over the temperature chart for the lapse rate.
    TChartMeasure* AltitudeMeasure = nullptr;
    TChartMeasure* TemperatureMeasure = nullptr;

private:
    void CreateMenus();
    QWidget* CreateOptionsBar();
    void CreateCharts();
    void CreateMeasures();
    // Edit > Copy measurement: the measurement of the chart shown.
    void CopyMeasurement();
    void UnitsChosen();
    const TSounding* ShownSounding() const;
    void Redraw();
    void DrawNewRows();
    // Draws rows [begin, end) of the shown flight over what the charts hold from begin on.
    void DrawRows(const std::vector<TSoundingPoint>& points, std::size_t begin, std::size_t end);
    void SetAxisTitles();
    QString ChartFileName(int chart) const;
    std::string ShownDataFile() const;
    void FollowShownReference();
    void ShowStandardAtmosphere(bool shown);
    void DrawReferences();
    void ShowLevels();

    std::function<std::vector<std::string>()> FlightFiles;
    std::function<std::string(TChartSource)> DataFiles;
    // The data file whose reference is shown, once looked for.
    std::optional<std::string> ReferenceOf;
    TReferenceSounding ShownReference;
    const TSounding* Live = nullptr;
    const TSounding* Saved = nullptr;
    TChartSource Shown = TChartSource::Live;
    TDisplayUnits DisplayUnits;
    // Rows of the shown flight already in the charts, and the time the charts count from.
    std::size_t DrawnRows = 0;
    std::size_t DrawnRevision = 0;
    std::size_t SkewTRows = 0;
    double StartTime = 0.0;
};
