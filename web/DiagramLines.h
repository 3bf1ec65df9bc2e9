// The background lines of the page's thermodynamic diagram.
#pragma once

#include <string>

// {"isotherms":[...],"dryAdiabats":[...],"moistAdiabats":[...],"mixingRatios":[...]}: each line
// {"label":"...","points":[[temperature degC, pressure hPa],...]}, computed once from the
// sounding's thermodynamics so that the page draws lines and computes nothing itself.
std::string DiagramLinesJson();
