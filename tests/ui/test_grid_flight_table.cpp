// The string grid over a loaded flight's table: cells formatted when read, the table turned into
// packed rows when one of its cells is written, and cell notes set for many rows at once.
#include "ui/StringGrid.h"

#include "codec/CommonUtilities.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <gtest/gtest.h>

namespace {

// Three rows of T, P, U and V under 4BR:TPUVNNNN: six cells each.
TFlightTable ThreeRows() {
    TUlvaneResult record;
    record.SetConfigString("4BR:TPUVNNNN");
    TFlightTable table(record);
    for (int i = 0; i < 3; ++i) {
        record.Time = 46000.5 + i / 86400.0;
        record.Values[1] = 15.5 - i;
        record.Values[2] = i == 1 ? ErrorValue : 1000.0 - i;
        record.Values[3] = 40.0;
        record.Values[4] = 1.25;
        table.Append(record, 100.0 + 10.0 * i);
    }
    return table;
}

std::vector<std::string> Row(const TGridModel& model, int row) {
    std::vector<std::string> texts;
    for (int col = 0; col < model.ColCount(); ++col)
        texts.push_back(model.Cell(col, row));
    return texts;
}

class GridOverFlightTable : public testing::Test {
protected:
    static TFormatSettings TwentyFourHour() {
        TFormatSettings settings;
        settings.TwelveHourClock = false;
        settings.HourLeadingZero = true;
        return settings;
    }
    ScopedFormatSettings Settings{TwentyFourHour()};
    TGridModel Model;
    QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(GridOverFlightTable, ShowsTheTablesTextsAndTurnsWrittenRowsIntoPackedOnes) {
    Model.SetColCount(6);
    Model.SetRowTexts(0, {"Time", "T", "P", "U", "V", "Altitude (m)"});
    Model.ReplaceRows(ThreeRows());
    ASSERT_EQ(Model.RowCount(), 4);
    EXPECT_EQ(Row(Model, 2),
              (std::vector<std::string>{"12:00:01", "14.5", "Error", "40.0", "1.250", "110.0"}));
    EXPECT_EQ(Model.headerData(2, Qt::Vertical).toString(), QStringLiteral("12:00:02"));
    EXPECT_EQ(Model.data(Model.index(2, 4)).toString(), QStringLiteral("120.0"));
    EXPECT_EQ(Model.Cell(6, 1), "");

    // A cell written keeps every other cell's text.
    Model.SetCell(1, 2, "x");
    EXPECT_EQ(Row(Model, 2), (std::vector<std::string>{"12:00:01", "x", "Error", "40.0", "1.250", "110.0"}));
    EXPECT_EQ(Row(Model, 1)[1], "15.5");
    // Appending fills the table's last row and adds an empty one, as after packed rows.
    Model.ReplaceRows(ThreeRows());
    Model.FillLastRowAndAppend({{"12:00:03", "1", "2", "3", "4", "5"}, {"12:00:04"}});
    ASSERT_EQ(Model.RowCount(), 6);
    EXPECT_EQ(Row(Model, 2)[5], "110.0");
    EXPECT_EQ(Row(Model, 3), (std::vector<std::string>{"12:00:03", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(Model.Cell(0, 4), "12:00:04");
    EXPECT_EQ(Row(Model, 5), std::vector<std::string>(6));
}

TEST_F(GridOverFlightTable, KeepsItsShapeRulesOverATable) {
    // Cells beyond the last column are dropped, and stay empty when the grid is widened.
    Model.SetColCount(4);
    Model.ReplaceRows(ThreeRows());
    Model.SetColCount(6);
    EXPECT_EQ(Row(Model, 1), (std::vector<std::string>{"12:00:00", "15.5", "1000.0", "40.0", "", ""}));

    Model.SetColCount(6);
    Model.ReplaceRows(ThreeRows());
    // Fewer rows keep the first ones; more rows add empty ones after them.
    Model.SetRowCount(3);
    Model.SetRowCount(4);
    EXPECT_EQ(Model.Cell(5, 2), "110.0");
    EXPECT_EQ(Row(Model, 3), std::vector<std::string>(6));
    Model.ClearCells();
    EXPECT_EQ(Model.RowCount(), 4);
    EXPECT_EQ(Row(Model, 1), std::vector<std::string>(6));
}

TEST_F(GridOverFlightTable, NotesForManyRowsReplaceOnlyTheirColumnsInTheirRows) {
    Model.SetColCount(4);
    Model.SetRowCount(7);
    Model.SetCellNote(1, 1, "before the rows");
    Model.SetCellNote(1, 3, "lifted");
    Model.SetCellNote(3, 3, "another column");
    Model.SetCellNote(2, 6, "after the rows");
    int changes = 0;
    QObject::connect(&Model, &QAbstractItemModel::dataChanged, &Model, [&] { ++changes; });
    const auto doubtful = [](int row, int col) -> std::string_view {
        if (row == 2 && col == 1)
            return "doubtful";
        return row == 4 && col == 2 ? "doubtful" : "";
    };
    Model.SetCellNotes(2, 6, {2, 1, 9}, doubtful);
    EXPECT_EQ(changes, 1);
    // The same notes again change nothing.
    Model.SetCellNotes(2, 6, {1, 2}, doubtful);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Model.CellNote(1, 1), "before the rows");
    EXPECT_EQ(Model.CellNote(1, 2), "doubtful");
    EXPECT_EQ(Model.CellNote(1, 3), "");
    EXPECT_EQ(Model.CellNote(3, 3), "another column");
    EXPECT_EQ(Model.CellNote(2, 4), "doubtful");
    EXPECT_EQ(Model.CellNote(2, 6), "after the rows");
    EXPECT_EQ(Model.data(Model.index(3, 1), Qt::ToolTipRole).toString(), QStringLiteral("doubtful"));
    EXPECT_TRUE(Model.data(Model.index(3, 1), Qt::BackgroundRole).value<QColor>().isValid());
    EXPECT_FALSE(Model.data(Model.index(2, 0), Qt::BackgroundRole).isValid());
    // Rows that go take their notes along.
    Model.SetRowCount(4);
    Model.SetRowCount(7);
    EXPECT_EQ(Model.CellNote(2, 6), "");
    EXPECT_EQ(Model.CellNote(1, 2), "doubtful");
}
