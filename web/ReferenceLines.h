// The reference sounding that the page draws beside a flight.
#pragma once

#include <string>

// {"name":"...","levels":[[pressure hPa, height m, temperature degC, dew point degC],...]} (null
// for a missing value): the reference remembered beside the data file, or the standard atmosphere
// when there is none or it cannot be read.
std::string ReferenceLinesJson(const std::string& dataFile);
