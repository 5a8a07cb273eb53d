#pragma once

#include "controls/calendar_day.h"

#include <QFont>
#include <QWidget>

#include <array>

// The month view that drops down under a date edit: a title with the month and year between
// two arrows, a row of day names, and the days in 6 rows of 7 columns, Sunday first. Keys
// and the mouse move the selected day; every change is reported at once (DateChanged). As a
// pop-up it closes on a choice (Enter, a click on a day), on Escape, on a press outside it
// and when it loses the focus, and reports that (Closed).
class CCalendarPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 6;
    static constexpr int kColumns = 7;
    static constexpr int kCells = kRows * kColumns;

    // `popup`: a pop-up window under `owner`; otherwise a child window of `owner`.
    explicit CCalendarPopup(QWidget* owner, bool popup = true);

    // Selects the day of `time`, switching the shown month when needed.
    void SetDate(TimeValue time);
    // The selected day at local midnight.
    TimeValue GetDate() const { return Selected.ToTime(); }
    CCalendarDay Day() const { return Selected; }
    // The cell (0 to 41) of the selected day.
    int SelectedCell() const;

    // A marked cell is drawn highlighted; all marks are cleared when the month changes.
    void SetMark(int cell, bool marked);
    bool IsMarked(int cell) const;
    // Enter and a click on a day close the pop-up (on by default).
    void SetCloseOnChoice(bool close) { CloseOnChoice = close; }
    // The empty cells show the days of the neighbouring months (off by default).
    void SetShowNeighbours(bool show);

    QSize sizeHint() const override;
    // The rectangle of a cell, of the title's month arrows, in the window.
    QRect CellRect(int cell) const;
    QRect PreviousArrowRect() const;
    QRect NextArrowRect() const;

signals:
    void DateChanged(TimeValue date);
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Arrow { None, Previous, Next };

    void Select(CCalendarDay day);
    void Close();
    int FirstCell() const; // the cell of the 1st of the shown month
    int RowHeight() const;
    int ColumnWidth() const;
    // The cell under a point of the grid, or -1.
    int CellAt(QPoint point) const;
    // The day a cell shows (also outside the shown month), kept in the range.
    CCalendarDay DayOfCell(int cell) const;

    CCalendarDay Selected;
    std::array<bool, kCells> Marks{};
    bool PopupMode;
    bool CloseOnChoice = true;
    bool ShowNeighbours = false;
    bool Open = false;
    bool Choosing = false; // a press on a day, the button still held
    Arrow PressedArrow = Arrow::None;
    QFont NormalFont;
    QFont BoldFont;
};
