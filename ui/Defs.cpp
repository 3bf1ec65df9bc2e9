// Names of the capture states, as the state guards' messages spell them.
#include "ui/Defs.h"

std::string ApplicationStateToStr(TApplicationState state) {
    switch (state) {
    case asIdle:
        return "asIdle";
    case asRunning:
        return "asRunning";
    case asStopped:
        return "asStopped";
    }
    return "state " + std::to_string(static_cast<int>(state));
}

EApplicationState EApplicationState::Reached(const std::string& handler, TApplicationState state) {
    return EApplicationState(handler + " reached from state <" + ApplicationStateToStr(state) + ">");
}
