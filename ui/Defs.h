// The main window's capture states and the exception its state guards raise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Title of the application: its taskbar entry and the caption of plain information boxes.
inline constexpr const char* ApplicationTitle = "CaldrineEdu1_0";

enum TApplicationState : std::uint8_t { asIdle = 0, asRunning = 1, asStopped = 2 };

// "asIdle", "asRunning" or "asStopped".
std::string ApplicationStateToStr(TApplicationState state);

// Raised when a handler runs in a state in which the user interface should not have allowed it.
class EApplicationState : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "<handler> reached from state <asRunning>".
    static EApplicationState Reached(const std::string& handler, TApplicationState state);
};
