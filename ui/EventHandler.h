// Event handlers that report their own exceptions: nothing a handler raises unwinds through Qt.
#pragma once

#include <exception>
#include <functional>
#include <utility>

// Shows the message of the exception being handled in the program's error box.
void ReportHandlerError(const std::exception_ptr& error);

// Runs a handler to its end or to its first exception, which is reported here. False when it raised.
template <typename F>
bool RunHandler(F&& handler) noexcept {
    try {
        std::invoke(std::forward<F>(handler));
        return true;
    } catch (...) {
        ReportHandlerError(std::current_exception());
        return false;
    }
}

// The slot to connect in place of a handler; the signal's arguments are not passed on.
template <typename F>
auto Handler(F handler) {
    return [handler = std::move(handler)] { RunHandler(handler); };
}

// The slot for a window's handler method, such as Handler(this, &TMainForm::RunButtonClick).
template <typename T>
auto Handler(T* window, void (T::*method)()) {
    return Handler([window, method] { (window->*method)(); });
}
