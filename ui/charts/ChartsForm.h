// The Charts window: the flight as pictures, for the live flight or the saved file, with its summary.
#pragma once

#include "sounding/Sounding.h"
#include "ui/charts/DisplayUnits.h"

#include <QMainWindow>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class TFlightPlot;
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
    TChartSource Source() const { return Shown; }
    void SetUnits(const TDisplayUnits& units);
    const TDisplayUnits& Units() const { return DisplayUnits; }

    // A flight changed: rows were added, or it was emptied or replaced. Added rows are drawn on top
    // of what is there; anything else draws the flight again.
    void LiveChanged();
    void SavedChanged();

    // Asks for a file name and saves the chart on tab `chart`; false when cancelled or not written.
    bool SaveChart(int chart, TImageFormat format);

    QComboBox* SourceBox = nullptr;
    QTabWidget* ChartTabs = nullptr;
    TFlightPlot* AltitudeChart = nullptr;
    TFlightPlot* TemperatureChart = nullptr;
    TFlightPlot* HumidityChart = nullptr;
    TFlightPlot* PressureChart = nullptr;
    TSkewTDiagram* SkewTChart = nullptr;
    QCheckBox* EmagramBox = nullptr;
    QComboBox* TemperatureUnitBox = nullptr;
    QComboBox* AltitudeUnitBox = nullptr;
    QComboBox* PressureUnitBox = nullptr;
    TSummaryPanel* Summary = nullptr;
    QLabel* HoverLabel = nullptr;

private:
    void CreateMenus();
    QWidget* CreateOptionsBar();
    void CreateCharts();
    void UnitsChosen();
    const TSounding* ShownSounding() const;
    void Redraw();
    void DrawNewRows();
    void SetAxisTitles();
    QString ChartFileName(int chart) const;

    std::function<std::vector<std::string>()> FlightFiles;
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
