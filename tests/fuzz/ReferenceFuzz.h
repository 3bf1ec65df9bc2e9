// What every reference sounding read from any bytes must hold, checked by the readers' fuzz targets.
#pragma once

#include "sounding/Reference.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <sstream>

// A profile upwards of at least two levels, each with a possible pressure and temperature, that its
// own CSV form gives back whole.
inline void CheckReference(const TReferenceSounding& reference) {
    FUZZ_CHECK(reference.Levels.size() >= 2);
    for (std::size_t i = 0; i < reference.Levels.size(); ++i) {
        const TReferenceLevel& level = reference.Levels[i];
        FUZZ_CHECK(level.Pressure > 0.0 && level.Pressure <= 1100.0);
        FUZZ_CHECK(std::isfinite(level.Temperature));
        FUZZ_CHECK(i == 0 || level.Pressure < reference.Levels[i - 1].Pressure);
    }
    std::ostringstream out;
    WriteReferenceCsv(out, reference);
    const TReferenceSounding back = ReadReferenceCsv(out.str());
    FUZZ_CHECK(back.Station == reference.Station && back.Time == reference.Time);
    FUZZ_CHECK(back.Levels.size() == reference.Levels.size());
    for (std::size_t i = 0; i < back.Levels.size(); ++i)
        FUZZ_CHECK(back.Levels[i].Pressure == reference.Levels[i].Pressure &&
                   back.Levels[i].Temperature == reference.Levels[i].Temperature);
}
