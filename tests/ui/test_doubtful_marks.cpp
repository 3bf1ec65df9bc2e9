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

// The first rows of a practice flight, sped up six times, as they arrived: the quality check marks
// some of their values only once the one or two rows after them have come. The grid of the flight
// being received shows the marks that the same file shows when it is opened again.
TEST_F(DoubtfulMarksTest, LiveGridShowsTheMarksThatTheSavedFileShows) {
    struct TArrival {
        double Time;
        const char* Frame;
    };
    static constexpr TArrival Arrivals[] = {
        {46391.6432531597, "15A39B24D2A11FF4"}, {46391.6434498727, "15A3992472A01FF4"},
        {46391.6436466435, "15A39A24629F1FF7"}, {46391.6438550116, "15B39924729F1FF8"},
        {46391.6440517245, "15A39A24829D1FF2"}, {46391.6442484838, "15A39924629D1FF4"},
        {46391.6447577431, "15A39824C29B1FF7"}, {46391.6449545023, "15B39424629A1FEF"},
        {46391.6453711690, "16B3381D92981FA1"}, {46391.6455795023, "17230E1C22971F79"},
        {46391.6459845949, "1832B71D22961F26"}, {46391.6461813542, "18A29414C2951EFF"},
        {46391.6463896875, "19127613B2941EDF"}, {46391.6465864583, "19A25111F2931EB3"},
        {46391.6467947801, "1A322B1132921E84"}, {46391.6469915394, "1AB20C0FE2911E5C"},
        {46391.6471883102, "1B11F40ED2901E38"}, {46391.6473734838, "1B91DA0EA28F1E11"},
        {46391.6475818171, "1C11C00E128F1DE8"}, {46391.6477670023, "1C91A60D528E1DBF"},
        {46391.6479637616, "1CF1930D728E1D9C"}, {46391.6481605208, "1D717E0CB28D1D73"},
    };
    double now = Arrivals[0].Time;
    Main->Clock = [&now] { return now; };
    const QString path = PathInFolder(QStringLiteral("practice.txt"));
    StartFlight("4BR:_T_P_UVNNNF", QStringLiteral("350"), path);
    for (const TArrival& arrival : Arrivals) {
        now = arrival.Time;
        Tick("/" + std::string(arrival.Frame) + "/");
    }
    const TGridModel& live = Main->CurrentDataGrid->Model();
    ASSERT_EQ(live.RowCount(), static_cast<int>(std::size(Arrivals)) + 2);

    Dialogs.SavedFileAnswers.push_back(path);
    Main->LoadMenuItem->trigger();
    const TGridModel& saved = Main->SavedDataGrid->Model();
    ASSERT_EQ(saved.RowCount(), live.RowCount() - 1);
    int marked = 0;
    for (int row = 1; row < saved.RowCount(); ++row)
        for (int col = 0; col < saved.ColCount(); ++col) {
            EXPECT_EQ(live.CellNote(col, row), saved.CellNote(col, row))
                << "column " << col << ", row " << row;
            marked += saved.CellNote(col, row).empty() ? 0 : 1;
        }
    EXPECT_GT(marked, 0);
}
