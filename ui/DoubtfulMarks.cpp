// Marking the doubtful cells of the grids from the sounding's quality flags.
#include "ui/DoubtfulMarks.h"

#include "sounding/FlightSounding.h"
#include "ui/StringGrid.h"

#include <algorithm>
#include <string>
#include <vector>

void MarkDoubtfulCells(TGridModel& grid, const TUlvaneResult& config, const TSounding& sounding,
                       std::size_t from, int firstRow) {
    const std::vector<TSoundingPoint>& points = sounding.Points();
    // Every cell that can hold a doubtful value, to clear those whose doubt was lifted.
    const std::vector<int> candidates =
        DoubtfulColumns(config, DoubtfulTemperature | DoubtfulPressure | DoubtfulHumidity);
    for (std::size_t i = from; i < points.size(); ++i) {
        const int row = firstRow + static_cast<int>(i);
        const std::vector<int> doubtful = DoubtfulColumns(config, points[i].Doubtful);
        const std::string reason = DoubtfulReason(points[i].Doubtful);
        for (int column : candidates) {
            const bool marked = std::find(doubtful.begin(), doubtful.end(), column) != doubtful.end();
            if (marked || !grid.CellNote(column, row).empty())
                grid.SetCellNote(column, row, marked ? reason : std::string());
        }
    }
}
