// Marking the doubtful cells of the grids from the sounding's quality flags.
#include "ui/DoubtfulMarks.h"

#include "sounding/FlightSounding.h"
#include "ui/StringGrid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void MarkDoubtfulCells(TGridModel& grid, const TUlvaneResult& config, const TSounding& sounding,
                       std::size_t from, int firstRow) {
    const std::vector<TSoundingPoint>& points = sounding.Points();
    if (from >= points.size())
        return;
    // The columns and the reason of every set of flags, once rather than for each of a million rows.
    constexpr std::uint8_t All = DoubtfulTemperature | DoubtfulPressure | DoubtfulHumidity;
    std::array<std::vector<int>, All + 1> columns;
    std::array<std::string, All + 1> reasons;
    for (std::uint8_t flags = 0; flags <= All; ++flags) {
        columns[flags] = DoubtfulColumns(config, flags);
        reasons[flags] = DoubtfulReason(flags);
    }
    // Every cell that can hold a doubtful value takes its note, so that marks whose doubt was lifted go.
    grid.SetCellNotes(firstRow + static_cast<int>(from), firstRow + static_cast<int>(points.size()),
                      columns[All], [&](int row, int col) -> std::string_view {
                          const std::uint8_t flags =
                              points[static_cast<std::size_t>(row - firstRow)].Doubtful & All;
                          const std::vector<int>& marked = columns[flags];
                          return std::find(marked.begin(), marked.end(), col) != marked.end()
                                     ? std::string_view(reasons[flags])
                                     : std::string_view();
                      });
}
