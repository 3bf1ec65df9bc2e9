// The main window's grids and telemetry strip: resetting them, following the newest row, font sizes and the
// altitude's column.
#include "ui/FormMain.h"

#include "ui/Application.h"
#include "ui/EventHandler.h"
#include "ui/FormMainLayout.h"
#include "ui/StringGrid.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

using namespace FormMainLayout;

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LowerDataPanel && event->type() == QEvent::Resize)
        RunHandler([this] { LowerDataPanelResize(); });
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::AppendTelemetryText(const std::string& text) {
    if (text.empty())
        return;
    // One character per received byte, so that the strip holds exactly the last 500 of them.
    QString strip =
        TelemetryLabel->text() + QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (strip.size() > TelemetryLength)
        strip = strip.right(TelemetryLength);
    TelemetryLabel->setText(strip);
}

void TMainForm::ResetFlightGrids(const TUlvaneResult& config, double elevation) {
    Engine->ConfigureFlight(config, elevation);
    const std::vector<std::string> headers = SavedDataGridHeaders(config);
    FlightRows->SetRowCount(2);
    FlightRows->ClearCells();
    FlightRows->SetColCount(static_cast<int>(headers.size()));
    FlightRows->SetRowTexts(0, headers);
    emit LiveSoundingChanged();
}

void TMainForm::ScrollCurrentGrid() {
    const int rows = CurrentDataGrid->RowCount();
    if (rows < 2)
        return;
    CurrentDataGrid->SetRow(rows - 1);
    const int visible = CurrentDataGrid->WholeRowsInView();
    CurrentDataGrid->SetTopRow(visible < rows ? rows - visible : 1);
}

void TMainForm::ChangeFontSize(int delta) {
    const int height = std::max(ScrolledDataGrid->font().pixelSize() + delta, SmallestCharacterHeight);
    const QFont font = TahomaPixels(height);
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid}) {
        grid->setFont(font);
        grid->SetDefaultRowHeight(height + 10);
    }
    const int width = ScrolledDataGrid->fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXXXXXXX"));
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->SetDefaultColWidth(width);
    // Rows of another height fit the lower grid in another number: the newest go back to its bottom.
    ScrollCurrentGrid();
}

void TMainForm::LowerDataPanelResize() {
    ScrollCurrentGrid();
}

void TMainForm::IncreaseMenuItemClick() {
    ChangeFontSize(4);
}

void TMainForm::decreaseMenuItemClick() {
    ChangeFontSize(-4);
}

void TMainForm::ExitMenuItemClick() {
    close();
}

void TMainForm::AltitudeBesideTimeMenuItemClick() {
    // The altitude is the grids' last column; the data file keeps that order whatever is shown.
    for (TStringGrid* grid : {ScrolledDataGrid, CurrentDataGrid, SavedDataGrid})
        grid->SetLastColumnFirst(AltitudeBesideTimeMenuItem->isChecked());
}
