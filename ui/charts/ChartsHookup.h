// The Charts window tied to the main window: its flights, their changes and the page shown.
#pragma once

#include <memory>

class TChartsForm;
class TMainForm;

// A Charts window that follows main: the live and saved flights as they change, and the saved file
// whenever the Saved Data page is shown (the live flight for the other page).
std::unique_ptr<TChartsForm> MakeChartsWindow(TMainForm& main);
