// A string grid on QTableView: row 0 is the fixed header row, column 0 the fixed column, texts kept
// compactly.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flight/FlightTable.h"

// The cells of a string grid. Grid row 0 is shown by the horizontal header and grid column 0 by the
// vertical header (and the corner), so both stay in view while the rest scrolls; the model's own rows
// and columns are the grid's rows and columns from 1 on. Each row is stored as one string of UTF-8
// cells separated by NUL characters, packed as a TDisplayRow packs them, which keeps a flight of
// 100,000 rows at a few megabytes. Rows replaced by a flight table stay its numbers, formatted only
// when a cell is shown or read, until a cell of theirs is written.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TGridModel(QObject* parent = nullptr);

    // Grid coordinates: both counts include the fixed row and column, and never fall below 1.
    int RowCount() const { return static_cast<int>(BodyRows()) + 1; }
    int ColCount() const { return static_cast<int>(Header.size()); }
    void SetRowCount(int count);
    void SetColCount(int count);

    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    // Puts texts into one row from column 0; texts beyond the last column are dropped.
    void SetRowTexts(int row, const std::vector<std::string>& texts);
    // Empties every cell; the counts stay.
    void ClearCells();
    // A note on a cell of a scrollable row and column: the cell is shown marked and the note is its
    // tooltip (doubtful values say why). An empty note takes the mark away; rows that go take theirs.
    void SetCellNote(int col, int row, const std::string& note);
    std::string CellNote(int col, int row) const;
    // The note of a cell, empty for none.
    using TNoteSource = std::function<std::string_view(int row, int col)>;
    // Sets the notes of many cells at once, as SetCellNote would one by one: each of columns in the
    // grid rows from firstRow up to endRow takes noteOf(row, column); the other columns keep theirs.
    // One change for all of them, so that a flight of a million rows is marked in one pass.
    void SetCellNotes(int firstRow, int endRow, const std::vector<int>& columns, const TNoteSource& noteOf);

    // Fills the last row with the first of rows and each further one into a new row, then adds one
    // empty row: a grid ending in an empty row ends in one again. One insertion for the whole batch.
    // The rows' storage is taken over.
    void FillLastRowAndAppend(TDisplayRows&& rows);
    // Replaces all rows under the header with rows, each from column 0: RowCount becomes rows + 1.
    // The rows' storage is taken over.
    void ReplaceRows(TDisplayRows&& rows);
    void ReplaceRows(TFlightTable&& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNote {
        int Row;
        int Col;
        std::uint32_t Text; // into NoteTexts
    };

    std::size_t BodyRows() const { return Table.size() + Rows.size(); }
    // Cell col of model row r (grid row r + 1).
    std::string BodyCell(std::size_t r, int col) const;
    // Model row r as a packed row to write into; a row of the table unpacks the table first.
    std::string& PackedRow(std::size_t r);
    // Turns the table's rows into packed rows, before a cell of theirs is written.
    void UnpackTable();
    std::string PackRow(const std::vector<std::string>& texts) const;
    // A display row's packed cells, cut after the last column.
    std::string TakeRow(TDisplayRow&& row) const;
    static std::string CellOf(const std::string& packed, int col);
    static std::string WithCell(const std::string& packed, int col, const std::string& text);
    std::vector<TNote>::iterator FindNote(int row, int col);
    std::vector<TNote>::const_iterator FindNote(int row, int col) const;
    std::uint32_t NoteText(std::string_view text);

    std::vector<std::string> Header; // grid row 0, one text per grid column
    // Grid rows 1 to RowCount - 1: the table's first, then the packed ones.
    TFlightTable Table;
    std::vector<std::string> Rows;
    // By grid row, then column. A flight may mark half its rows, so each note is a few bytes and
    // refers to its text, of which there are only a few (the reasons for doubt).
    std::vector<TNote> Notes;
    std::vector<std::string> NoteTexts;
};

// The grid control. Selection is always one whole row; cells cannot be edited; columns can be resized.
class TStringGrid : public QTableView {
    Q_OBJECT

public:
    // Without a model the grid makes its own; grids given the same model always show the same rows.
    explicit TStringGrid(QWidget* parent = nullptr, TGridModel* sharedModel = nullptr);

    TGridModel& Model() const { return *Cells; }

    int RowCount() const { return Cells->RowCount(); }
    int ColCount() const { return Cells->ColCount(); }
    void SetRowCount(int count) { Cells->SetRowCount(count); }
    void SetColCount(int count) { Cells->SetColCount(count); }
    std::string Cell(int col, int row) const { return Cells->Cell(col, row); }
    void SetCell(int col, int row, const std::string& text) { Cells->SetCell(col, row, text); }

    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    int DefaultColWidth() const;
    // Every column, the fixed one included, takes the new width; widths set by hand are reset.
    void SetDefaultColWidth(int width);

    // The first scrollable row shown under the header row; kept between 1 and the last row. A grid
    // that scrolls by pixels shows whole rows from its top even where the view ends in part of one.
    int TopRow() const;
    void SetTopRow(int row);
    // How many whole rows fit under the header row, as the grid is laid out now.
    int WholeRowsInView();

    // The selected row, or -1 when none is. Selecting scrolls the row into view vertically only: the
    // columns in view stay as the user scrolled them.
    int Row() const;
    void SetRow(int row);

    // Shows the last column right after the fixed column (true), or every column in the cells' order.
    // Only the view changes; the cells keep their order.
    void SetLastColumnFirst(bool first);
    bool LastColumnFirst() const { return LastFirst; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void PaintCorner(QWidget* corner);
    void ArrangeColumns();

    TGridModel* Cells;
    QWidget* CornerButton = nullptr;
    bool LastFirst = false;
};
