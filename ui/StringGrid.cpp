// The string grid: its compact model and the table view that shows it.
#include "ui/StringGrid.h"

#include "codec/CommonUtilities.h"
#include "ui/QtText.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>
#include <iterator>

namespace {

// The same packing as display rows', so that the grid takes them over as they are.
constexpr char CellSeparator = TDisplayRow::Separator;

// Cells are drawn without the focus frame of the current cell: the selection is always a whole row,
// and a frame around one of its cells reads as a selected cell.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The view hands over an option that can already carry the focus flag, so it is cleared after
    // the base class has filled in the rest; the base class paints from the option as this method
    // leaves it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The first note at or after the cell, in notes sorted by row and column.
template <typename TNotes>
auto LowerBoundOfCell(TNotes& notes, int row, int col) {
    // Pairs compare by row first and by column second. With notes at (3,2), (3,5) and (4,1), the
    // cell (3,3) leads to (3,5), so a caller has to check that the note found is the cell's own.
    // Column 0 never holds a note, so (4,0) finds the start of row 4.
    return std::lower_bound(notes.begin(), notes.end(), std::pair(row, col),
                            [](const auto& note, auto cell) { return std::pair(note.Row, note.Col) < cell; });
}

// The result has at least one cell: an empty string gives one empty cell, and a separator at the
// end gives an empty last cell. Cells the row was never given are missing, not empty, so callers
// resize before they index.
std::vector<std::string> Unpack(const std::string& packed) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = packed.find(CellSeparator, start);
        // Without a further separator end is npos, and the huge length is cut by substr to what is
        // left of the string.
        cells.push_back(packed.substr(start, end - start));
        if (end == std::string::npos)
            return cells;
        start = end + 1;
    }
}

} // namespace

// One header cell from the start keeps ColCount at 1 or more, which TakeRow and the index
// arithmetic below rely on.
TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent), Header(1) {}

// The count includes the header row, so the body gets one row less. Going from 2 to 5 grid rows
// inserts model rows 1 to 3. New rows are empty strings, which read as empty in every column.
void TGridModel::SetRowCount(int count) {
    const int body = std::max(count, 1) - 1;
    const int old = static_cast<int>(BodyRows());
    const auto rows = static_cast<std::size_t>(body);
    if (body > old) {
        beginInsertRows(QModelIndex(), old, body - 1);
        // Rows holds only what follows the table. The subtraction cannot wrap here, since the new
        // count is above the old one, which already includes the table.
        Rows.resize(rows - Table.size());
        endInsertRows();
    } else if (body < old) {
        beginRemoveRows(QModelIndex(), body, old - 1);
        // The cut falls inside the table, so all packed rows go as well: with 100 table rows and 5
        // packed ones, a body of 60 keeps 60 table rows and nothing else. Otherwise the table
        // stays whole and only packed rows are cut.
        if (rows < Table.size()) {
            Table.Truncate(rows);
            Rows.clear();
        } else {
            Rows.resize(rows - Table.size());
        }
        // Grid row body + 1 is the first one removed. Notes are sorted by row, so everything from
        // its start onwards belongs to removed rows.
        Notes.erase(FindNote(body + 1, 0), Notes.end());
        endRemoveRows();
    }
}

std::vector<TGridModel::TNote>::iterator TGridModel::FindNote(int row, int col) {
    return LowerBoundOfCell(Notes, row, col);
}

std::vector<TGridModel::TNote>::const_iterator TGridModel::FindNote(int row, int col) const {
    return LowerBoundOfCell(Notes, row, col);
}

// Equal texts share one index, which lets SetCellNotes compare notes by number. Texts are only
// appended, so an index stays valid until ClearCells drops the notes and the texts together. The
// linear search counts on there being few different texts.
std::uint32_t TGridModel::NoteText(std::string_view text) {
    const auto found = std::find(NoteTexts.begin(), NoteTexts.end(), text);
    if (found != NoteTexts.end())
        return static_cast<std::uint32_t>(found - NoteTexts.begin());
    NoteTexts.emplace_back(text);
    return static_cast<std::uint32_t>(NoteTexts.size() - 1);
}

// The header row and the fixed column take no notes; such a call is ignored, as is one outside the
// grid.
void TGridModel::SetCellNote(int col, int row, const std::string& note) {
    if (row < 1 || row >= RowCount() || col < 1 || col >= ColCount())
        return;
    const auto found = FindNote(row, col);
    const bool present = found != Notes.end() && found->Row == row && found->Col == col;
    if (note.empty()) {
        if (present)
            Notes.erase(found);
    } else if (present) {
        found->Text = NoteText(note);
    } else {
        // The position found is that of the next note in order, so inserting there keeps Notes
        // sorted for the binary search.
        Notes.insert(found, TNote{row, col, NoteText(note)});
    }
    const QModelIndex cell = index(row - 1, col - 1);
    emit dataChanged(cell, cell, {Qt::BackgroundRole, Qt::ToolTipRole});
}

std::string TGridModel::CellNote(int col, int row) const {
    // The search may stop at a later cell's note, so both coordinates are compared before its text
    // is used.
    const auto found = FindNote(row, col);
    if (found == Notes.end() || found->Row != row || found->Col != col)
        return {};
    return NoteTexts[found->Text];
}

// Builds the new notes of the row range aside, by walking the old ones row by row and merging in
// those from noteOf, and swaps them in with one erase and one insert. Setting them singly would
// shift the tail of Notes for each cell.
void TGridModel::SetCellNotes(int firstRow, int endRow, const std::vector<int>& columns,
                              const TNoteSource& noteOf) {
    // Row 0 takes no notes and endRow is exclusive, so the clamped range covers body rows only.
    firstRow = std::max(firstRow, 1);
    endRow = std::min(endRow, RowCount());
    if (firstRow >= endRow)
        return;
    std::vector<int> noted;
    std::copy_if(columns.begin(), columns.end(), std::back_inserter(noted),
                 [this](int col) { return col >= 1 && col < ColCount(); });
    // The binary search below needs the columns sorted, and a column given twice would otherwise
    // put two notes on one cell.
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());

    // These iterators must stay valid up to the replacement at the end. NoteText, called in
    // between, changes only NoteTexts.
    const auto first = FindNote(firstRow, 0);
    const auto last = FindNote(endRow, 0);
    std::vector<TNote> range;
    auto old = first;
    for (int row = firstRow; row < endRow; ++row) {
        const std::size_t rowStart = range.size();
        for (; old != last && old->Row == row; ++old)
            if (!std::binary_search(noted.begin(), noted.end(), old->Col))
                range.push_back(*old);
        // Old notes in other columns come first and the new ones are appended behind them, each
        // group in column order. Only a row with both kinds may need sorting: kept notes in
        // columns 2 and 9 and a new one in 4 give 2, 9, 4, which becomes 2, 4, 9.
        const bool kept = range.size() > rowStart;
        for (const int col : noted)
            if (const std::string_view note = noteOf(row, col); !note.empty())
                range.push_back(TNote{row, col, NoteText(note)});
        if (kept)
            std::sort(range.begin() + static_cast<std::ptrdiff_t>(rowStart), range.end(),
                      [](const TNote& a, const TNote& b) { return a.Col < b.Col; });
    }
    // A live flight marks its newest rows every tick, mostly as they were: no repaint for that.
    const bool same = std::equal(first, last, range.begin(), range.end(), [](const TNote& a, const TNote& b) {
        return a.Row == b.Row && a.Col == b.Col && a.Text == b.Text;
    });
    if (same)
        return;
    Notes.insert(Notes.erase(first, last), range.begin(), range.end());
    // Model coordinates are one below the grid's and the last index is inclusive, so the last grid
    // row, endRow - 1, is model row endRow - 2. With the fixed column alone there is no cell to
    // report.
    if (ColCount() > 1)
        emit dataChanged(index(firstRow - 1, 0), index(endRow - 2, ColCount() - 2),
                         {Qt::BackgroundRole, Qt::ToolTipRole});
}

// Model columns are numbered one below grid columns: going from 3 to 5 inserts model columns 2 and
// 3, and going back removes the same two. Widening leaves the rows alone, because a cell missing
// from a packed row reads as empty.
void TGridModel::SetColCount(int count) {
    const int cols = std::max(count, 1);
    const int old = ColCount();
    if (cols > old) {
        beginInsertColumns(QModelIndex(), old - 1, cols - 2);
        Header.resize(static_cast<std::size_t>(cols));
        endInsertColumns();
    } else if (cols < old) {
        beginRemoveColumns(QModelIndex(), cols - 1, old - 2);
        // The header is cut before the table is unpacked, because TakeRow cuts each row to the
        // header's size. The loop below then finds only rows that were packed earlier still too
        // long.
        Header.resize(static_cast<std::size_t>(cols));
        // Cut the removed cells, so that a grid widened again shows them empty.
        UnpackTable();
        for (std::string& row : Rows) {
            std::vector<std::string> cells = Unpack(row);
            if (static_cast<int>(cells.size()) > cols) {
                cells.resize(static_cast<std::size_t>(cols));
                row = PackRow(cells);
            }
        }
        endRemoveColumns();
    }
}

std::string TGridModel::Cell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    if (row == 0)
        return Header[static_cast<std::size_t>(col)];
    return BodyCell(static_cast<std::size_t>(row - 1), col);
}

// Body rows are numbered through the table first and then the packed rows, so a packed row's place
// in Rows is r less the table's size.
std::string TGridModel::BodyCell(std::size_t r, int col) const {
    if (r < Table.size())
        return Table.Cell(r, static_cast<std::size_t>(col));
    return CellOf(Rows[r - Table.size()], col);
}

// Writing to a row already packed leaves the table as numbers; writing to one of the table's rows
// converts them all. The table is empty afterwards, so the subtraction below then yields r itself.
// The reference holds only until Rows is changed.
std::string& TGridModel::PackedRow(std::size_t r) {
    if (r < Table.size())
        UnpackTable();
    return Rows[r - Table.size()];
}

// The row order and BodyRows are the same before and after, so views need no signal and row
// numbers held by callers stay right.
void TGridModel::UnpackTable() {
    if (Table.empty())
        return;
    std::vector<std::string> rows;
    rows.reserve(BodyRows());
    for (std::size_t r = 0; r < Table.size(); ++r)
        rows.push_back(TakeRow(Table[r]));
    // Packed rows follow the table's in the grid, so they are moved behind the rows just unpacked.
    std::move(Rows.begin(), Rows.end(), std::back_inserter(rows));
    Rows = std::move(rows);
    Table = TFlightTable();
}

void TGridModel::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        Header[static_cast<std::size_t>(col)] = text;
        // Column 0 is the corner and has no header section, so it is reported as section 0, like
        // column 1. The grid repaints the corner on any header change.
        emit headerDataChanged(Qt::Horizontal, std::max(col - 1, 0), std::max(col - 1, 0));
        return;
    }
    std::string& packed = PackedRow(static_cast<std::size_t>(row - 1));
    packed = WithCell(packed, col, text);
    // The fixed column is drawn by the vertical header and has no model index, so its change is
    // reported as a header change.
    if (col == 0)
        emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
    else
        emit dataChanged(index(row - 1, col - 1), index(row - 1, col - 1), {Qt::DisplayRole});
}

// Cells beyond the given texts keep their content: three texts written into a row of five cells
// leave the last two as they were.
void TGridModel::SetRowTexts(int row, const std::vector<std::string>& texts) {
    if (row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        for (std::size_t col = 0; col < texts.size() && col < Header.size(); ++col)
            Header[col] = texts[col];
        emit headerDataChanged(Qt::Horizontal, 0, std::max(ColCount() - 2, 0));
        return;
    }
    std::string& packed = PackedRow(static_cast<std::size_t>(row - 1));
    std::vector<std::string> cells = Unpack(packed);
    // The row grows when there are more texts than cells, but not past the last column. With 4
    // columns, 2 cells and 6 texts it becomes 4 cells and takes the first 4 texts.
    cells.resize(std::max(cells.size(), std::min(texts.size(), Header.size())));
    std::copy_n(texts.begin(), std::min(texts.size(), Header.size()), cells.begin());
    packed = PackRow(cells);
    emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
    if (ColCount() > 1)
        emit dataChanged(index(row - 1, 0), index(row - 1, ColCount() - 2), {Qt::DisplayRole});
}

void TGridModel::ClearCells() {
    // The notes are indices into NoteTexts, so the two are emptied together.
    Notes.clear();
    NoteTexts.clear();
    std::fill(Header.begin(), Header.end(), std::string());
    // BodyRows counts the table too, so this must come before the table is dropped, or its rows
    // would vanish without a removal signal.
    Rows.assign(BodyRows(), std::string());
    Table = TFlightTable();
    emit headerDataChanged(Qt::Horizontal, 0, std::max(ColCount() - 2, 0));
    if (!Rows.empty()) {
        emit headerDataChanged(Qt::Vertical, 0, static_cast<int>(Rows.size()) - 1);
        if (ColCount() > 1)
            emit dataChanged(index(0, 0), index(static_cast<int>(Rows.size()) - 1, ColCount() - 2),
                             {Qt::DisplayRole});
    }
}

void TGridModel::FillLastRowAndAppend(TDisplayRows&& rows) {
    if (rows.empty())
        return;
    std::size_t next = 0;
    if (BodyRows() > 0) {
        // The first display row goes into the existing last row, and next moves on so that the
        // loop below starts with the second. If that last row still belongs to the table, this
        // unpacks the table.
        SetRowTexts(RowCount() - 1, rows[next++].Cells());
    }
    const int first = static_cast<int>(BodyRows());
    // The extra one is the new empty row. With 10 body rows and 3 arriving, one fills row 10, and
    // the other two and the empty row are inserted as model rows 10 to 12.
    const int added = static_cast<int>(rows.size() - next) + 1;
    beginInsertRows(QModelIndex(), first, first + added - 1);
    for (; next < rows.size(); ++next)
        Rows.push_back(TakeRow(std::move(rows[next])));
    Rows.emplace_back();
    endInsertRows();
}

void TGridModel::ReplaceRows(TDisplayRows&& rows) {
    // Dropping to the header alone first tells the views that the old rows are gone, removes their
    // notes and empties the table, so that the new rows start at model row 0.
    SetRowCount(1);
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    Rows.reserve(rows.size());
    for (TDisplayRow& row : rows)
        Rows.push_back(TakeRow(std::move(row)));
    // Clearing a vector keeps its capacity, so without this a short flight could go on holding the
    // memory of a long one loaded before it.
    Rows.shrink_to_fit();
    endInsertRows();
}

void TGridModel::ReplaceRows(TFlightTable&& rows) {
    SetRowCount(1);
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    Table = std::move(rows);
    endInsertRows();
    // Cells beyond the last column are dropped, as from display rows, so that a grid widened later
    // shows them empty.
    if (Table.CellCount() > Header.size())
        UnpackTable();
}

int TGridModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent has no rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(BodyRows());
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount() - 1;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        const int row = index.row() + 1;
        const int col = index.column() + 1;
        // Looked up for each cell drawn, which the binary search keeps cheap even with very many
        // notes.
        const auto note = FindNote(row, col);
        if (note == Notes.end() || note->Row != row || note->Col != col)
            return {};
        // Amber, as a doubtful value is marked on the charts' page too.
        return role == Qt::ToolTipRole ? QVariant(ToQString(NoteTexts[note->Text]))
                                       : QVariant(QColor(255, 211, 61));
    }
    if (role != Qt::DisplayRole)
        return {};
    return ToQString(BodyCell(static_cast<std::size_t>(index.row()), index.column() + 1));
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole || section < 0)
        return {};
    // Section 0 is grid column 1. The text of grid column 0 cannot be asked for here, so
    // PaintCorner reads it from the model directly.
    if (orientation == Qt::Horizontal)
        return section + 1 < ColCount() ? ToQString(Header[static_cast<std::size_t>(section + 1)])
                                        : QVariant();
    return section < static_cast<int>(BodyRows()) ? ToQString(BodyCell(static_cast<std::size_t>(section), 0))
                                                  : QVariant();
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Texts beyond the last column are dropped, but a short row is not padded: the readers treat
// missing cells as empty, which keeps such rows small.
std::string TGridModel::PackRow(const std::vector<std::string>& texts) const {
    const auto end = texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), Header.size()));
    return JoinStrings(std::string(1, CellSeparator), std::vector<std::string>(texts.begin(), end));
}

// Steps past one separator per column. A row with no more cells than columns runs out of
// separators first and is returned whole, without copying its cells.
std::string TGridModel::TakeRow(TDisplayRow&& row) const {
    std::string packed = std::move(row).TakePacked();
    std::size_t end = 0;
    for (std::size_t col = 0; col < Header.size(); ++col) {
        end = packed.find(CellSeparator, end);
        if (end == std::string::npos)
            return packed;
        ++end;
    }
    // The row has cells beyond the last column, and end is just behind the separator that begins
    // them. With 2 columns and cells a, b, c, end is 4 and the row is cut to 3 bytes: a,
    // separator, b.
    packed.resize(end - 1);
    return packed;
}

// Finds one cell without unpacking the row, as drawing asks for single cells. A column beyond the
// row's last cell gives an empty text.
std::string TGridModel::CellOf(const std::string& packed, int col) {
    std::size_t start = 0;
    for (int skipped = 0; skipped < col; ++skipped) {
        start = packed.find(CellSeparator, start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const std::size_t end = packed.find(CellSeparator, start);
    return packed.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A short row is filled up with empty cells as far as the column: writing x to column 3 of a row
// holding only a gives a, two empty cells and x. The text must not contain the separator, or it
// would read back as two cells.
std::string TGridModel::WithCell(const std::string& packed, int col, const std::string& text) {
    std::vector<std::string> cells = Unpack(packed);
    if (static_cast<int>(cells.size()) <= col)
        cells.resize(static_cast<std::size_t>(col) + 1);
    cells[static_cast<std::size_t>(col)] = text;
    return JoinStrings(std::string(1, CellSeparator), cells);
}

TStringGrid::TStringGrid(QWidget* parent, TGridModel* sharedModel)
    : QTableView(parent), Cells(sharedModel != nullptr ? sharedModel : new TGridModel(this)) {
    setModel(Cells);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setShowGrid(true);
    setTabKeyNavigation(false);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // The view does not take ownership of a delegate, so the grid is made its parent.
    setItemDelegate(new TRowDelegate(this));

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Lets SetDefaultRowHeight go below the style's own minimum for small fonts.
    rows->setMinimumSectionSize(1);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setMinimumSectionSize(4);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    // A click on a header cell must not select a column: the selection is always a row.
    columns->setSectionsClickable(false);

    // The corner is the header cell of the fixed column; it shows that cell's text.
    setCornerButtonEnabled(false);
    // QTableView gives no access to its corner button, so it is looked up as the view's direct
    // child button. It may not be found; the corner then stays as the style draws it.
    CornerButton = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (CornerButton != nullptr) {
        CornerButton->installEventFilter(this);
        connect(Cells, &QAbstractItemModel::headerDataChanged, CornerButton,
                [corner = CornerButton] { corner->update(); });
    }

    // New or removed columns change which one is last, so the order shown is worked out again.
    // setModel above connected the header first, so its section count is already up to date when
    // this runs.
    for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(Cells, signal, this, [this] { ArrangeColumns(); });
    connect(Cells, &QAbstractItemModel::modelReset, this, [this] { ArrangeColumns(); });

    // These counts go to the model, a shared one included, so a shared model is to be filled after
    // its grids are made.
    SetColCount(11);
    SetRowCount(2);
    SetDefaultRowHeight(24);
    SetDefaultColWidth(150);
}

int TStringGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TStringGrid::SetDefaultRowHeight(int height) {
    // The header row is not a section of the vertical header, so its height is set separately to
    // match the body rows.
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

int TStringGrid::DefaultColWidth() const {
    return horizontalHeader()->defaultSectionSize();
}

void TStringGrid::SetDefaultColWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    // The fixed column is the vertical header itself, not a section of the horizontal one, so it
    // needs its own width.
    verticalHeader()->setFixedWidth(width);
}

int TStringGrid::TopRow() const {
    // rowAt gives -1 when no row lies at the top of the view, as in a grid without body rows; the
    // first scrollable row then stands in.
    const int top = rowAt(0);
    return top < 0 ? 1 : top + 1;
}

void TStringGrid::SetTopRow(int row) {
    if (RowCount() < 2)
        return;
    // The return above also ensures that the upper bound is not below 1, which clamp requires.
    const int index = std::clamp(row, 1, RowCount() - 1) - 1;
    // Scrolling by items, the bar's value is a row number and the bar limits it itself; scrolling
    // by pixels, it is a distance, worked out below.
    if (verticalScrollMode() == ScrollPerItem) {
        verticalScrollBar()->setValue(index);
        return;
    }
    // The scroll range must count rows added and a header resized just now.
    updateGeometries();
    // A whole row under the header, never the lower part of one: near the end the top stops at the
    // last row boundary that still fills the view, and the part of a row left over shows at the bottom.
    const int height = DefaultRowHeight();
    // With 100 rows of 24 pixels in a view of 250, the maximum is 2150 and the last boundary 89 *
    // 24 = 2136, so asking for row 95 puts row 90 on top. This counts on all rows having the
    // default height.
    const int lastTop = verticalScrollBar()->maximum() / height * height;
    verticalScrollBar()->setValue(std::min(index * height, lastTop));
}

int TStringGrid::WholeRowsInView() {
    // The header may have changed its height since the last layout.
    updateGeometries();
    // The division drops a row shown in part: 250 pixels at 24 a row hold 10.
    return viewport()->height() / DefaultRowHeight();
}

int TStringGrid::Row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row() + 1;
}

void TStringGrid::SetRow(int row) {
    // The selection needs a model index, which exists only with a body row and a column beside the
    // fixed one.
    if (row < 1 || row >= RowCount() || ColCount() < 2)
        return;
    // Making the row current scrolls its cell into view, sideways too; the sideways part is undone.
    const int left = horizontalScrollBar()->value();
    selectionModel()->setCurrentIndex(Cells->index(row - 1, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    horizontalScrollBar()->setValue(left);
}

void TStringGrid::SetLastColumnFirst(bool first) {
    LastFirst = first;
    ArrangeColumns();
}

// Puts every column back in the cells' order before moving the last one, since the column now in
// front may no longer be the last. Going upwards, each move leaves the columns already placed
// alone: 3, 0, 1, 2 becomes 0, 3, 1, 2, then 0, 1, 3, 2, then 0, 1, 2, 3.
void TStringGrid::ArrangeColumns() {
    QHeaderView* columns = horizontalHeader();
    for (int logical = 0; logical < columns->count(); ++logical)
        if (const int visual = columns->visualIndex(logical); visual != logical)
            columns->moveSection(visual, logical);
    if (LastFirst && columns->count() > 1)
        columns->moveSection(columns->count() - 1, 0);
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    // The base class comes first because it may make a cell current without selecting it; that
    // cell's row is then the one selected.
    QTableView::focusInEvent(event);
    // A grid that takes the focus shows where it is with a whole selected row, never with one cell.
    if (Row() < 0 && RowCount() > 1)
        SetRow(currentIndex().isValid() ? currentIndex().row() + 1 : TopRow());
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CornerButton && event->type() == QEvent::Paint) {
        PaintCorner(CornerButton);
        // Reporting the event as handled keeps the button from painting itself over the text; its
        // other events pass through.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TStringGrid::PaintCorner(QWidget* corner) {
    QPainter painter(corner);
    QStyleOptionHeader option;
    option.initFrom(corner);
    // The corner button is disabled (a click must not select the whole grid), but its text is a header.
    option.state |= QStyle::State_Enabled;
    // The option took the disabled button's palette from initFrom, so it is replaced by the grid's
    // in its active colours, and the corner does not look greyed beside the headers.
    option.palette = palette();
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.rect = corner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = ToQString(Cells->Cell(0, 0));
    corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
}
