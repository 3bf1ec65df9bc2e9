// Where a tool window opens: beside the main window and wholly on its screen.
#pragma once

class QWidget;

// Puts window to the right of main, or to its left when the screen has no room there, its top level with
// main's and its frame inside the screen's available area (shrunk to fit when the screen is smaller).
void PlaceBeside(QWidget& window, const QWidget& main);
