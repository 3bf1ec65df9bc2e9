// Doubtful values shown in a grid: the cells of a row's doubtful values marked, the reason their tooltip.
#pragma once

#include <cstddef>

#include "codec/UlvaneEdu.h"
#include "sounding/Sounding.h"

class TGridModel;

// Marks the doubtful cells of the sounding's rows from `from` on, whose grid rows start at grid row
// firstRow + from; marks of values that are no longer doubtful are taken away.
void MarkDoubtfulCells(TGridModel& grid, const TUlvaneResult& config, const TSounding& sounding,
                       std::size_t from, int firstRow = 1);
