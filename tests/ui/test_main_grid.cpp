// The string grid: its model under Qt's model checker, cell storage, appending and the top row.
#include "ui/StringGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <gtest/gtest.h>

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Reads through Cell in grid coordinates, where row 0 is the header and column 0 the fixed column.
// The result has ColCount() entries, empty cells included.
std::vector<std::string> Row(const TStringGrid& grid, int row) {
    std::vector<std::string> texts;
    for (int col = 0; col < grid.ColCount(); ++col)
        texts.push_back(grid.Cell(col, row));
    return texts;
}

} // namespace

TEST(StringGrid, ModelPassesQtsCheckerThroughEveryOperation) {
    TGridModel model;
    // The tester follows the model's signals, so it is attached before the first change. In Fatal
    // mode a broken model rule ends the program at the operation that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetColCount(4);
    model.SetRowCount(2);
    model.SetRowTexts(0, {"Time", "A", "B", "Altitude (m)"});
    model.FillLastRowAndAppend({{"1", "2", "3", "4"}, {"5", "6", "7", "8"}});
    model.SetCell(2, 1, "x");
    // Narrowing and widening make the model announce both removed and inserted columns to the
    // tester.
    model.SetColCount(2);
    model.SetColCount(5);
    model.ReplaceRows({{"a"}, {"b"}, {"c"}});
    model.ClearCells();
    model.SetRowCount(1);
    // Qt's counts leave out the header row and the fixed column: one grid row gives 0 and five
    // grid columns give 4.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
}

TEST(StringGrid, HeaderRowAndFixedColumnAreTheViewsHeaders) {
    TStringGrid grid;
    grid.SetColCount(3);
    grid.Model().SetRowTexts(0, {"Time", "T", "Altitude (m)"});
    grid.Model().SetRowTexts(1, {"12:00:00", "-15.5", "100.0"});
    const TGridModel& model = grid.Model();
    // Section 0 is grid column 1, because column 0 is the vertical header. In the same way model
    // index (0, 1) below is grid row 1, column 2.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("T"));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("12:00:00"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("100.0"));
    // The corner cell is in neither header's sections, but Cell still reaches it.
    EXPECT_EQ(grid.Cell(0, 0), "Time");
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST(StringGrid, CellsKeepTheirTextsAcrossShapes) {
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetCell(2, 2, "far");
    grid.SetCell(0, 2, "time");
    // A letter outside ASCII takes several bytes in UTF-8, so this also checks that the text
    // survives storage unchanged.
    grid.SetCell(1, 1, "näh");
    EXPECT_EQ(Row(grid, 2), (std::vector<std::string>{"time", "", "far"}));
    EXPECT_EQ(grid.Cell(1, 1), "näh");
    // Reading past the last column or the last row gives an empty text, not a failure.
    EXPECT_EQ(grid.Cell(5, 1), "");
    EXPECT_EQ(grid.Cell(1, 7), "");
    // Narrowed and widened again, a grid shows the removed cells empty.
    grid.SetColCount(2);
    grid.SetColCount(3);
    EXPECT_EQ(grid.Cell(2, 2), "");
    EXPECT_EQ(grid.Cell(0, 2), "time");
    grid.Model().ClearCells();
    // Clearing empties the texts but keeps the shape: still three columns here and three rows
    // below.
    EXPECT_EQ(Row(grid, 2), std::vector<std::string>(3));
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST(StringGrid, AppendingFillsTheEmptyLastRowAndKeepsOneEmptyRow) {
    TGridModel model;
    model.SetColCount(2);
    model.SetRowCount(2);
    int inserts = 0;
    // Counts the signals, not the rows: a batch must reach the views as one insertion, however
    // many rows it has.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] { ++inserts; });
    model.FillLastRowAndAppend({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    EXPECT_EQ(inserts, 1);
    // Of the two rows, the header stays and the empty one takes "a"; "b", "c" and a new empty row
    // follow, which makes 5.
    EXPECT_EQ(model.RowCount(), 5);
    EXPECT_EQ(model.Cell(0, 1), "a");
    EXPECT_EQ(model.Cell(1, 3), "3");
    EXPECT_EQ(model.Cell(0, 4), "");
    // An empty batch adds no second empty row.
    model.FillLastRowAndAppend({});
    EXPECT_EQ(model.RowCount(), 5);
    // Cells beyond the last column are dropped, as SetRowTexts drops them.
    model.FillLastRowAndAppend({{"d", "4", "extra"}, {"e", "5", "extra", "more"}});
    // "d" and "e" went to rows 4 and 5. Widening the grid would bring the extra texts to light if
    // they had been stored.
    model.SetColCount(4);
    EXPECT_EQ(model.Cell(2, 4), "");
    EXPECT_EQ(model.Cell(2, 5), "");
    EXPECT_EQ(model.Cell(1, 5), "5");
}

TEST(StringGrid, ReplacedRowsKeepEmptyCellsAndLoseCellsBeyondTheLastColumn) {
    TGridModel model;
    model.SetColCount(3);
    model.ReplaceRows({{"a", "", "c", "cut"}, {"", "b"}, {}});
    // The header and three rows. Unlike appending, replacing adds no empty row at the end.
    EXPECT_EQ(model.RowCount(), 4);
    model.SetColCount(4);
    EXPECT_EQ(model.Cell(2, 1), "c");
    EXPECT_EQ(model.Cell(3, 1), "");
    EXPECT_EQ(model.Cell(1, 2), "b");
    EXPECT_EQ(model.Cell(0, 3), "");
}

TEST(StringGrid, TwoGridsOnOneModelShowTheSameRows) {
    // Declared before the grids so that it is destroyed after them; both keep using it for as long
    // as they live.
    TGridModel model;
    TStringGrid upper(nullptr, &model);
    TStringGrid lower(nullptr, &model);
    upper.SetColCount(2);
    model.FillLastRowAndAppend({{"a", "1"}});
    // A new model starts with a header and one empty row. The batch fills that row and a new empty
    // one follows: 3.
    EXPECT_EQ(lower.RowCount(), 3);
    EXPECT_EQ(lower.Cell(1, 1), "1");
}

TEST(StringGrid, TopRowAndSelectedRowStayWithinTheRows) {
    TStringGrid grid;
    // A real size and show() give the view a scroll range; how many rows fit decides how far down
    // the top row can go.
    grid.resize(300, 200);
    grid.SetColCount(2);
    grid.SetRowCount(101);
    grid.show();
    grid.SetTopRow(50);
    EXPECT_EQ(grid.TopRow(), 50);
    grid.SetTopRow(1000);
    // 1000 is beyond the last row. The exact stopping place depends on the rows that fit, so a
    // range from 50 to the last row, 100, is accepted.
    EXPECT_GE(grid.TopRow(), 50);
    EXPECT_LE(grid.TopRow(), 100);
    grid.SetTopRow(-3);
    // Row 0 is the header, so the first row that can be on top is 1.
    EXPECT_EQ(grid.TopRow(), 1);
    grid.SetRow(100);
    EXPECT_EQ(grid.Row(), 100);
    grid.SetRow(0);
    // Asking for the header row leaves the selection where it was.
    EXPECT_EQ(grid.Row(), 100);
}

TEST(StringGrid, SizesApplyToEveryColumnAndTheHeaders) {
    TStringGrid grid;
    grid.SetColCount(4);
    // A width set by hand, which the new default below must override.
    grid.setColumnWidth(1, 333);
    grid.SetDefaultColWidth(120);
    grid.SetDefaultRowHeight(30);
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(grid.columnWidth(col), 120);
    // The fixed column is the view's vertical header, so it takes the column width through its
    // minimum width; the header row takes the row height likewise.
    EXPECT_EQ(grid.verticalHeader()->minimumWidth(), 120);
    EXPECT_EQ(grid.horizontalHeader()->minimumHeight(), 30);
    grid.SetRowCount(5);
    // This row was added after the height was set and has it too.
    EXPECT_EQ(grid.rowHeight(2), 30);
}
