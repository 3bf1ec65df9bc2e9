// Doubtful values in the grids: the cell marked, the reason its tooltip, the rest of the row as it was.
#include "support/MainWindowFixture.h"

#include <QColor>
#include <QFile>
#include <cstdio>

using DoubtfulMarksTest = MainWindowFixture;

namespace {

// A climb of twelve frames 20 s apart under 4BR:TPUVNNNF; frame 8's temperature had a digit changed.
std::string ClimbWithAWrongDigit() {
    std::string text = "Ulvane data\t4B\r\nConfiguration\t4BR:TPUVNNNF\r\nLaunch Elevation (m):\t120\r\n"
                       "Raw Time\tTime\tT\tP\tU\tV\tF\r\n";
    for (int i = 0; i < 12; ++i) {
        char line[200];
        const double temperature = i == 8 ? 35.2 : 10.0 - 0.6 * i;
        std::snprintf(line, sizeof line,
                      "%.7f\t12:%02d:%02d\t%.1f\t%.1f\t60.0\t3.0\t8000\t1A23FF1900C81F40\r\n",
                      46372.5 + i * 20.0 / 86400.0, i * 20 / 60, i * 20 % 60, temperature, 1000.0 - 11.0 * i);
        text += line;
    }
    return text;
}

} // namespace

TEST_F(DoubtfulMarksTest, SavedGridMarksTheDoubtfulCellOnly) {
    const QString path = PathInFolder(QStringLiteral("climb.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string content = ClimbWithAWrongDigit();
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.close();
    Dialogs.SavedFileAnswers.push_back(path);
    Main->LoadMenuItem->trigger();
    ASSERT_EQ(Main->SavedFlight().Sounding.Points().size(), 12u);

    TGridModel& grid = Main->SavedDataGrid->Model();
    // Grid row 9 holds frame 8; column 1 is its temperature, shown as received.
    EXPECT_EQ(grid.Cell(1, 9), "35.2");
    const std::string note = grid.CellNote(1, 9);
    EXPECT_NE(note.find("Doubtful temperature"), std::string::npos) << note;
    const QModelIndex cell = grid.index(8, 0);
    EXPECT_EQ(grid.data(cell, Qt::ToolTipRole).toString().toStdString(), note);
    EXPECT_TRUE(grid.data(cell, Qt::BackgroundRole).value<QColor>().isValid());
    // Its pressure and the rows around it are not in doubt.
    EXPECT_EQ(grid.CellNote(2, 9), "");
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (row != 9) {
            EXPECT_EQ(grid.CellNote(1, row), "") << row;
        }
    }
    EXPECT_FALSE(grid.data(grid.index(7, 0), Qt::BackgroundRole).isValid());
}
