#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

#include <vector>

// One column of a column list box: its width in pixels (-1: to the right edge of the row),
// the indent of left-aligned text and the alignment.
struct CColumnDescriptor {
    enum Align { Left = 0, Centre = 1, Right = 2 };
    int Width = 0;
    int Indent = 0;
    int Alignment = Left;
};

// The rows of a column list box, each split into cells at its tabs, and the header cells.
class CColumnListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(const QStringList& rows);
    int AddRow(const QString& row);
    QString Row(int row) const;
    void SetHeader(const QString& text);
    int HeaderCellCount() const { return static_cast<int>(HeaderCells.size()); }
    void SetColumns(const std::vector<CColumnDescriptor>& columns);

private:
    // The cell count the view shows: as many as the header or the widest row has.
    int CellCount() const;
    const CColumnDescriptor* ColumnOf(int cell) const;

    std::vector<QString> Rows;
    std::vector<QStringList> Cells;
    QStringList HeaderCells{QStringLiteral(" ")};
    std::vector<CColumnDescriptor> Columns;
    int WidestRow = 0;
};

// The header of a column list box: Qt's header with the list box's divider rules. A
// divider dragged with Shift held moves only between its two neighbours, whose total width
// stays; without Shift it moves between the column's left edge + 1 and the header's right
// edge - 1.
class CColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CColumnHeader(QWidget* parent);
    void Configure();
    bool IsDragging() const { return Dragging; }
    // The column whose divider is being dragged, -1 while none is.
    int DraggedSection() const { return Dragged; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class CColumnListBox;
    void OnResized(int section, int oldSize, int newSize);

    bool Dragging = false;
    int Dragged = -1;
    bool KeepSum = false;
    bool Adjusting = false;
};

// A multi-column list: rows and a header split into cells at tab characters, columns given
// by descriptors or by tab positions, dividers the user drags, header clicks reported.
// Built on Qt's tree view and header.
class CColumnListBox : public QTreeView {
    Q_OBJECT
public:
    // Style bits: tab positions in dialog units (a quarter of the average character width),
    // and header cells drawn pressed while clicked, with no double-click notification.
    static constexpr unsigned kTabStops = 0x0080;
    static constexpr unsigned kPressedHeader = 0x2000;

    explicit CColumnListBox(QWidget* parent = nullptr, unsigned style = 0);

    // Rows, each a text with tabs between its cells.
    void SetRows(const QStringList& rows);
    int AddString(const QString& row);
    void ResetContent() { SetRows({}); }
    int Count() const;
    QString Text(int row) const;
    // The header's text, tabs between its cells; an empty text is one blank cell.
    void SetHeaderText(const QString& text);
    int HeaderCellCount() const { return Rows.HeaderCellCount(); }

    // Columns from descriptors; none gives one column 8 average characters wide.
    void SetColumns(const std::vector<CColumnDescriptor>& columns);
    // Columns from tab positions, left-aligned with no indent.
    void SetTabStops(const std::vector<int>& positions);
    // Cumulative positions in dialog units with the tab-stop style, else the column widths
    // in pixels.
    std::vector<int> GetTabStops() const;
    const std::vector<CColumnDescriptor>& Columns() const { return ColumnList; }
    int LastClickedColumn() const { return LastClicked; }

    // Measures of the current font.
    static int AverageCharWidth(const QFont& font);
    int AverageCharWidth() const { return AverageWidth; }
    int TextHeight() const { return LineHeight; }

    // The selected rows in order; selecting one row as a click does.
    std::vector<int> SelectedRows() const;
    void SelectOnly(int row);

signals:
    void HeaderClicked(int cell);
    void HeaderDoubleClicked(int cell);
    // The selection changed (by the user or the program).
    void SelectionChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CColumnHeader;
    // Section widths from the columns: cell i takes column min(i, count - 1).
    void ApplyWidths();
    // The user moved a divider: the columns become as many as the header has cells and
    // take the header's widths.
    void TakeWidthsFromHeader();
    void MeasureFont();

    unsigned Style;
    CColumnListModel Rows;
    CColumnHeader* Header;
    std::vector<CColumnDescriptor> ColumnList;
    int AverageWidth = 0;
    int LineHeight = 0;
    int LastClicked = 0;
};
