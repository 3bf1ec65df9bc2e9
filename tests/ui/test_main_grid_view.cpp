// What the flight grids show as rows arrive: the lower grid follows the newest row downwards only,
// the altitude beside the time, whole rows under the header, a whole selected row when focused.
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

namespace {

std::string Frames(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "/" + DataFrame + "/";
    return text;
}

class GridViewTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartFlight(FlightConfigString, QStringLiteral("100"), PathInFolder(QStringLiteral("flight.txt")));
        // Narrow enough that the columns do not all fit.
        Main->resize(400, Main->height());
        ProcessEvents();
    }

    // The newest data row is shown in full, and the row under the header starts at its top edge.
    static void ExpectNewestRowAtTheBottom(TStringGrid& grid) {
        const int newest = grid.RowCount() - 2;
        const QRect row = grid.visualRect(grid.Model().index(newest - 1, 0));
        EXPECT_GE(row.top(), 0);
        EXPECT_LE(row.bottom(), grid.viewport()->height());
        EXPECT_EQ(grid.rowViewportPosition(grid.TopRow() - 1), 0);
        EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
    }
};

} // namespace

TEST_F(GridViewTest, FollowingTheNewestRowKeepsTheColumnsTheUserScrolledTo) {
    Tick(Frames(30));
    ProcessEvents();
    TStringGrid& grid = *Main->CurrentDataGrid;
    QScrollBar& sideways = *grid.horizontalScrollBar();
    ASSERT_GT(sideways.maximum(), 0);
    sideways.setValue(sideways.maximum());
    const int top = grid.TopRow();

    Tick(Frames(3));
    ProcessEvents();

    EXPECT_EQ(sideways.value(), sideways.maximum());
    EXPECT_EQ(grid.TopRow(), top + 3);
    ExpectNewestRowAtTheBottom(grid);
}

TEST_F(GridViewTest, ALargerFontScrollsTheLowerGridAtOnce) {
    Tick(Frames(30));
    ProcessEvents();
    TStringGrid& grid = *Main->CurrentDataGrid;
    for (QAction* item : {Main->IncreaseMenuItem, Main->IncreaseMenuItem, Main->decreaseMenuItem}) {
        item->trigger();
        SCOPED_TRACE(grid.DefaultRowHeight());
        ExpectNewestRowAtTheBottom(grid);
    }
}

TEST_F(GridViewTest, AltitudeIsShownBesideTheTimeUnlessAskedForTheFileOrder) {
    Tick(Frames(1));
    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid}) {
        const QHeaderView& columns = *grid->horizontalHeader();
        ASSERT_GT(columns.count(), 1);
        EXPECT_EQ(columns.logicalIndex(0), columns.count() - 1);
    }
    EXPECT_TRUE(Main->SavedDataGrid->LastColumnFirst());
    // The cells, and so the data file's lines, keep the altitude last.
    EXPECT_EQ(RowTexts(*Main->CurrentDataGrid, 0).back(), "Altitude (m)");

    Main->AltitudeBesideTimeMenuItem->trigger();
    for (TStringGrid* grid : {Main->ScrolledDataGrid, Main->CurrentDataGrid})
        EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), 0);
    EXPECT_FALSE(Main->SavedDataGrid->LastColumnFirst());

    // A new flight's columns follow the choice too.
    Main->AltitudeBesideTimeMenuItem->trigger();
    Dialogs.ConfirmAnswers = {true, true};
    Main->StopButton->click();
    Main->ClearButton->click();
    StartFlight("4AR:TNN", QStringLiteral("0"), PathInFolder(QStringLiteral("second.txt")));
    const QHeaderView& columns = *Main->CurrentDataGrid->horizontalHeader();
    EXPECT_EQ(columns.count(), Main->CurrentDataGrid->ColCount() - 1);
    EXPECT_EQ(columns.logicalIndex(0), columns.count() - 1);
}

TEST_F(GridViewTest, AFocusedGridShowsAWholeSelectedRow) {
    Tick(Frames(5));
    TStringGrid& grid = *Main->ScrolledDataGrid;
    ASSERT_EQ(grid.Row(), -1);
    grid.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), grid.ColCount() - 1);
}
