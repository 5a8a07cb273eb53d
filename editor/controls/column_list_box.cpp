/*
 * CColumnListModel keeps each row's full text beside its cells split at tabs, and shows as many
 * columns as the header or the widest row has. CColumnListBox is a tree view over that model. Its
 * descriptor list gives the section widths through ApplyWidths, and the delegate and the model's
 * alignment role look descriptors up by cell, using the last one for any cell beyond the list.
 * CColumnHeader limits divider drags and then calls TakeWidthsFromHeader so that the descriptors
 * follow the header. Its Adjusting flag keeps resizes made by code from being treated as drags.
 * The delegate refers to the list box's descriptor vector itself, so it sees every change without
 * being told.
 */
#include "column_list_box.h"

#include "framework/resource_source.h"
#include "resource_ids.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The characters of a cell that are drawn: more than any column shows on any screen. A cell
// is measured and laid out whole when its row is sized and drawn, so a hostile file's name of
// 50 million characters cost the editor half a minute and 2 GB before its window was usable.
// The row itself keeps its whole text.
constexpr qsizetype kCellShown = 4096;

// A row without tabs is one cell, and an empty row is one empty cell. A cell longer than the limit
// is cut and squeezed to give back its memory: a 5000-character cell keeps 4096 characters, or
// 4095 if index 4095 holds the high half of a pair.
QStringList SplitCells(const QString& text) {
    QStringList cells = text.split('\t');
    for (QString& cell : cells) {
        if (cell.size() <= kCellShown)
            continue;
        // Cut before a character, not between the two halves of one.
        const qsizetype cut =
            cell.at(kCellShown - 1).isHighSurrogate() ? kCellShown - 1 : kCellShown;
        cell.truncate(cut);
        cell.squeeze();
    }
    return cells;
}

// Draws a cell as the list box places its text: left-aligned at indent + 2, centred with 2
// pixels to the right, right-aligned ending 1 pixel inside; the text is clipped to the cell.
class CCellDelegate : public QStyledItemDelegate {
public:
    CCellDelegate(const std::vector<CColumnDescriptor>& columns, QObject* parent)
        : QStyledItemDelegate(parent), Columns(columns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws the row's background, selection and focus with the text removed; the
        // text is then drawn here at the list box's own offsets.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        const QString text = background.text;
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // Cells beyond the descriptors use the last one. With no descriptors, the default is
        // left-aligned with no indent.
        const CColumnDescriptor column =
            Columns.empty() ? CColumnDescriptor{}
                            : Columns[std::min<std::size_t>(
                                  static_cast<std::size_t>(index.column()), Columns.size() - 1)];
        const QRect cell = option.rect;
        const int textWidth = option.fontMetrics.horizontalAdvance(text);
        // For a cell at x 100 and 80 wide with text 40 wide and an indent of 3, left gives 105,
        // centre gives 100 + 20 + 2 = 122, and right gives 179 - 1 - 40 = 138.
        int x = cell.left() + column.Indent + 2;
        if (column.Alignment == CColumnDescriptor::Centre)
            x = cell.left() + (cell.width() - textWidth) / 2 + 2;
        else if (column.Alignment == CColumnDescriptor::Right)
            x = cell.right() - 1 - textWidth;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->save();
        painter->setClipRect(cell);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        // Text wider than its cell is cut by the clip rather than elided.
        painter->drawText(QRect(x, cell.top(), std::max(textWidth, 1), cell.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    const std::vector<CColumnDescriptor>& Columns;
};

} // namespace

int CColumnListModel::rowCount(const QModelIndex& parent) const {
    // Any valid parent has no children, so the tree view shows a flat list.
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int CColumnListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CellCount();
}

int CColumnListModel::CellCount() const {
    // A header of 2 cells with a widest row of 4 gives 4 columns. Shorter rows show empty cells,
    // because data returns an empty string past their end.
    return std::max(static_cast<int>(HeaderCells.size()), WidestRow);
}

const CColumnDescriptor* CColumnListModel::ColumnOf(int cell) const {
    if (Columns.empty())
        return nullptr;
    // With 2 descriptors, cell 5 uses descriptor 1.
    return &Columns[std::min<std::size_t>(static_cast<std::size_t>(cell), Columns.size() - 1)];
}

QVariant CColumnListModel::data(const QModelIndex& index, int role) const {
    // Rows are checked against Cells because indexes from any source come through here; the cell
    // lists, not the texts, are what is shown.
    if (!index.isValid() || index.row() >= static_cast<int>(Cells.size()))
        return {};
    if (role == Qt::DisplayRole) {
        const QStringList& cells = Cells[static_cast<std::size_t>(index.row())];
        return index.column() < cells.size() ? cells[index.column()] : QString();
    }
    if (role == Qt::TextAlignmentRole) {
        const CColumnDescriptor* column = ColumnOf(index.column());
        const int align = column != nullptr ? column->Alignment : CColumnDescriptor::Left;
        const Qt::Alignment horizontal = align == CColumnDescriptor::Centre  ? Qt::AlignHCenter
                                         : align == CColumnDescriptor::Right ? Qt::AlignRight
                                                                             : Qt::AlignLeft;
        // Vertical centring is always added; only the horizontal part follows the descriptor.
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

QVariant CColumnListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section < HeaderCells.size() ? HeaderCells[section] : QString();
    if (role == Qt::TextAlignmentRole)
        return data(createIndex(0, section), role);
    return {};
}

void CColumnListModel::SetRows(const QStringList& rows) {
    beginResetModel();
    // The full texts and their split cells are rebuilt together, with WidestRow counted from
    // scratch, inside one reset.
    Rows.assign(rows.begin(), rows.end());
    Cells.clear();
    Cells.reserve(Rows.size());
    WidestRow = 0;
    for (const QString& row : Rows) {
        Cells.push_back(SplitCells(row));
        WidestRow = std::max(WidestRow, static_cast<int>(Cells.back().size()));
    }
    endResetModel();
}

int CColumnListModel::AddRow(const QString& row) {
    const int at = static_cast<int>(Rows.size());
    QStringList cells = SplitCells(row);
    // Columns are inserted before the row, so the view has the new columns when the row arrives. A
    // row of 5 cells when there are 3 inserts columns 3 to 4. WidestRow only grows here; only
    // SetRows lowers it.
    if (cells.size() > CellCount()) {
        beginInsertColumns({}, CellCount(), static_cast<int>(cells.size()) - 1);
        WidestRow = static_cast<int>(cells.size());
        endInsertColumns();
    }
    beginInsertRows({}, at, at);
    // The stored text is the full one, not the cut cells, so Row returns exactly what was added.
    Rows.push_back(row);
    Cells.push_back(std::move(cells));
    endInsertRows();
    return at;
}

QString CColumnListModel::Row(int row) const {
    // A row outside the list gives an empty string.
    return row >= 0 && row < static_cast<int>(Rows.size()) ? Rows[static_cast<std::size_t>(row)]
                                                           : QString();
}

void CColumnListModel::SetHeader(const QString& text) {
    beginResetModel();
    // An empty text becomes one blank cell, so the header never has zero cells. The reset covers a
    // change in the column count.
    HeaderCells = SplitCells(text.isEmpty() ? QStringLiteral(" ") : text);
    endResetModel();
}

void CColumnListModel::SetColumns(const std::vector<CColumnDescriptor>& columns) {
    Columns = columns;
    // The counts stay the same, so only the alignment role of every cell and the header sections
    // are reported as changed.
    if (!Rows.empty() && CellCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, CellCount() - 1),
                         {Qt::TextAlignmentRole});
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, CellCount() - 1));
}

CColumnHeader::CColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    connect(this, &QHeaderView::sectionResized, this, &CColumnHeader::OnResized);
}

void CColumnHeader::Configure() {
    // After the tree view took the header: it sets its own defaults there.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    // The last section stretches to the right edge. A minimum of 1 matches the lower bound the
    // clamps in OnResized use.
    setStretchLastSection(true);
    setMinimumSectionSize(1);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CColumnHeader::mousePressEvent(QMouseEvent* event) {
    // Recorded before Qt handles the press, because the resizes of the drag arrive through
    // sectionResized as the mouse moves. Dragging is true for any left press; OnResized acts only
    // when a section actually changes size.
    KeepSum = (event->modifiers() & Qt::ShiftModifier) != 0;
    Dragging = event->button() == Qt::LeftButton;
    QHeaderView::mousePressEvent(event);
}

void CColumnHeader::mouseMoveEvent(QMouseEvent* event) {
    QHeaderView::mouseMoveEvent(event);
    // Over a divider the pointer takes the divider cursor of the resources.
    if (testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::SplitHCursor) {
        const QCursor divider = FrameworkResources().Cursor(QxRes::DividerCursor);
        // Only a bitmap cursor from the resources replaces Qt's divider cursor; any other shape
        // leaves it.
        if (divider.shape() == Qt::BitmapCursor)
            setCursor(divider);
    }
}

void CColumnHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    Dragging = false;
    KeepSum = false;
    // A divider was dragged, so the list's viewport is repainted to erase the inverted line drawn
    // in paintEvent.
    if (Dragged >= 0 && parentWidget() != nullptr)
        static_cast<QAbstractScrollArea*>(parentWidget())->viewport()->update();
    Dragged = -1;
}

void CColumnHeader::OnResized(int section, int oldSize, int newSize) {
    // Adjusting stops the resizeSection calls below, and those of ApplyWidths, from re-entering
    // through the sectionResized they emit.
    if (!Dragging || Adjusting)
        return;
    Adjusting = true;
    Dragged = section;
    auto* list = qobject_cast<CColumnListBox*>(parentWidget());
    const int next = section + 1;
    int size = newSize;
    int lastChange = 0;
    if (KeepSum && next < count()) {
        // The divider stays between the two neighbours; their total width is kept.
        const int total = oldSize + sectionSize(next);
        // With old width 50 and neighbour 70, the total is 120; a drag to 130 is held at 119, and
        // the neighbour becomes 1.
        size = std::clamp(newSize, 1, std::max(1, total - 1));
        if (size != newSize)
            resizeSection(section, size);
        // A stretched last neighbour is not resized; the change is added to the last descriptor
        // instead. For example, 50 widened to 80 gives -30.
        if (next == count() - 1 && stretchLastSection())
            lastChange = oldSize - size;
        else
            resizeSection(next, total - size);
    } else {
        // With the header 400 wide and the section starting at 300, the section can grow to 99.
        const int most = std::max(1, width() - sectionViewportPosition(section) - 1);
        size = std::clamp(newSize, 1, most);
        if (size != newSize)
            resizeSection(section, size);
    }
    if (list != nullptr) {
        list->TakeWidthsFromHeader();
        list->viewport()->update();
    }
    // This runs after TakeWidthsFromHeader has matched the descriptor count to the sections. A
    // last width of -1 (to the edge) is left unchanged.
    if (list != nullptr && lastChange != 0 && !list->ColumnList.empty()) {
        CColumnDescriptor& last = list->ColumnList.back();
        if (static_cast<int>(list->ColumnList.size()) == count() && last.Width > 0)
            last.Width = std::max(1, last.Width + lastChange);
    }
    Adjusting = false;
}

CColumnListBox::CColumnListBox(QWidget* parent, unsigned style)
    : QTreeView(parent), Style(style), Rows(this), Header(new CColumnHeader(this)) {
    // The header is installed before the model and configured after setHeader, as the comment in
    // Configure requires.
    setHeader(Header);
    setModel(&Rows);
    Header->Configure();
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextElideMode(Qt::ElideNone);
    setIndentation(0);
    // The delegate refers to ColumnList, a member of this list box; being parented to the list
    // box, it is deleted with it.
    setItemDelegate(new CCellDelegate(ColumnList, this));
    // Measured before SetColumns, because the default column's width uses AverageWidth.
    MeasureFont();
    SetColumns({});
    connect(Header, &QHeaderView::sectionClicked, this, [this](int cell) {
        LastClicked = cell;
        emit HeaderClicked(cell);
    });
    connect(Header, &QHeaderView::sectionDoubleClicked, this, [this](int cell) {
        LastClicked = cell;
        // LastClicked is updated either way; only the signal depends on the style.
        if ((Style & kPressedHeader) == 0)
            emit HeaderDoubleClicked(cell);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CColumnListBox::SelectionChanged);
    // A reset drops every row and its selection, so it is also reported as a selection change.
    connect(&Rows, &QAbstractItemModel::modelReset, this, &CColumnListBox::SelectionChanged);
}

void CColumnListBox::SetRows(const QStringList& rows) {
    Rows.SetRows(rows);
    ApplyWidths();
}

int CColumnListBox::AddString(const QString& row) {
    const int cells = Rows.columnCount();
    const int at = Rows.AddRow(row);
    // Widths are applied again only when the row added columns, so the new sections get their
    // widths.
    if (Rows.columnCount() != cells)
        ApplyWidths();
    return at;
}

int CColumnListBox::Count() const {
    return Rows.rowCount();
}

QString CColumnListBox::Text(int row) const {
    return Rows.Row(row);
}

void CColumnListBox::SetHeaderText(const QString& text) {
    Rows.SetHeader(text);
    ApplyWidths();
}

void CColumnListBox::SetColumns(const std::vector<CColumnDescriptor>& columns) {
    ColumnList = columns;
    if (ColumnList.empty())
        ColumnList.push_back({8 * AverageWidth, 0, CColumnDescriptor::Left});
    Rows.SetColumns(ColumnList);
    ApplyWidths();
}

void CColumnListBox::SetTabStops(const std::vector<int>& positions) {
    std::vector<CColumnDescriptor> columns;
    const bool dialogUnits = (Style & kTabStops) != 0;
    if (positions.empty()) {
        columns.push_back(
            {dialogUnits ? 30 * AverageWidth / 4 : 8 * AverageWidth, 0, CColumnDescriptor::Left});
    }
    int previous = 0;
    for (int position : positions) {
        // In dialog units each width is the difference between positions: with an average of 6,
        // positions 16 and 40 give widths 24 and 36. Otherwise each entry is taken directly as a
        // pixel width, not as a position. With no positions, the single column is 30 dialog units
        // wide, or 45 pixels at an average of 6.
        const int width = dialogUnits ? (position - previous) * AverageWidth / 4 : position;
        columns.push_back({width, 0, CColumnDescriptor::Left});
        previous = position;
    }
    SetColumns(columns);
}

std::vector<int> CColumnListBox::GetTabStops() const {
    std::vector<int> result;
    const bool dialogUnits = (Style & kTabStops) != 0;
    int sum = 0;
    for (const CColumnDescriptor& column : ColumnList) {
        sum += column.Width;
        // With widths 24 and 36 and an average of 6, this returns 16 and 40. The integer division
        // can lose a unit compared with the positions that were set.
        result.push_back(dialogUnits ? sum * 4 / std::max(1, AverageWidth) : column.Width);
    }
    return result;
}

int CColumnListBox::AverageCharWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    if (QFontInfo(font).fixedPitch())
        return metrics.averageCharWidth();
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // The width of the 52 letters divided by 26 is twice the average; adding 1 before halving
    // rounds up. For example, 338 pixels gives 13, then 7.
    return (letters / 26 + 1) / 2;
}

void CColumnListBox::MeasureFont() {
    // Kept at least 1, since dialog-unit conversions divide by it.
    AverageWidth = std::max(1, AverageCharWidth(font()));
    LineHeight = QFontMetrics(font()).height();
}

void CColumnListBox::ApplyWidths() {
    if (ColumnList.empty())
        return;
    const int cells = Rows.columnCount();
    // Marks these resizes as made by code for OnResized.
    Header->Adjusting = true;
    for (int cell = 0; cell < cells; ++cell) {
        const auto& column = ColumnList[std::min<std::size_t>(static_cast<std::size_t>(cell),
                                                              ColumnList.size() - 1)];
        if (cell == cells - 1 && column.Width < 0)
            continue; // stretched to the right edge anyway
        // Other negative widths become 0: descriptors 100 and -1 over 3 cells give 100, then 0,
        // and the last cell is left to stretch.
        Header->resizeSection(cell, std::max(0, column.Width));
    }
    Header->Adjusting = false;
}

void CColumnListBox::TakeWidthsFromHeader() {
    const int cells = Header->count();
    if (ColumnList.empty())
        return;
    // Copies of the last descriptor are added so that each section has its own descriptor to take
    // a width.
    while (static_cast<int>(ColumnList.size()) < cells)
        ColumnList.push_back(ColumnList.back());
    // The last cell stretches to the edge: it keeps the width it was given.
    for (int cell = 0; cell + 1 < cells; ++cell)
        ColumnList[static_cast<std::size_t>(cell)].Width = Header->sectionSize(cell);
    // The model is given the new list to report the change. The delegate already reads ColumnList
    // directly.
    Rows.SetColumns(ColumnList);
}

std::vector<int> CColumnListBox::SelectedRows() const {
    std::vector<int> rows;
    // Only fully selected rows are listed, each once through its column-0 index. They are sorted
    // because the selection keeps no order.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CColumnListBox::SelectOnly(int row) {
    const QModelIndex index = Rows.index(row, 0);
    if (!index.isValid())
        return;
    // The row becomes current and the only selection, whole, which emits selectionChanged and so
    // SelectionChanged.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void CColumnListBox::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // While a divider is dragged an inverted line one pixel wide marks it over the list.
    const int section = Header->DraggedSection();
    if (section < 0)
        return;
    // x is the dragged section's right edge in viewport coordinates. XOR with white inverts the
    // pixels under the line.
    const int x = Header->sectionViewportPosition(section) + Header->sectionSize(section) - 1;
    QPainter painter(viewport());
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    painter.drawLine(x, 0, x, viewport()->height());
}

void CColumnListBox::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Pixel widths stay, so the columns keep their places; positions in dialog units
        // follow the new average width when read.
        MeasureFont();
        ApplyWidths();
    }
}
