/*
 * Builds the values of the diagram's two adiabat families by counting up in fixed steps.
 */
#include "sounding/DiagramLines.h"

namespace diagram {

std::vector<double> DryAdiabats() {
    std::vector<double> thetas;
    // Whole numbers add exactly, so 560 is included: 18 values up to 400, then 8 more.
    for (double theta = 230.0; theta <= 560.0; theta += theta < 400.0 ? 10.0 : 20.0)
        thetas.push_back(theta);
    return thetas;
}

std::vector<double> MoistAdiabatStarts() {
    std::vector<double> starts;
    for (double start = -30.0; start <= 40.0; start += 5.0)
        starts.push_back(start);
    return starts;
}

} // namespace diagram
