// The main window's side of the settings: what it restores when first shown and keeps when it closes.
#include "ui/FormMain.h"

#include "ui/Settings.h"
#include "ui/StringGrid.h"

#include <QSplitter>

void TMainForm::RestoreSettings() {
    const int height = ScrolledDataGrid->font().pixelSize();
    ChangeFontSize(Settings::FontHeight(height) - height);
    // Qt checks a stored geometry against today's screens and ignores one it cannot read; a splitter state
    // that does not fit is ignored too, so a damaged file leaves the window as it was laid out.
    restoreGeometry(Settings::WindowGeometry());
    Splitter1->restoreState(Settings::SplitterState());
}

void TMainForm::SaveSettings() {
    Settings::SetFontHeight(ScrolledDataGrid->font().pixelSize());
    Settings::SetWindowGeometry(saveGeometry());
    Settings::SetSplitterState(Splitter1->saveState());
}
