/*
 * Draws a month grid for the day held in Selected and turns keys, clicks and drags into new
 * selections through Select, which clamps the day, clears the marks when the month changes,
 * repaints and emits DateChanged. RowHeight, ColumnWidth, CellRect, CellAt and the arrow
 * rectangles share one geometry: a 4-pixel left and 2-pixel top margin, a title row, a day-head
 * row, then six week rows. Painting and hit testing both depend on that geometry. Choosing and
 * PressedArrow carry a press through the moves to its release. showEvent resets them, and
 * hideEvent emits Closed once per showing through Open.
 */
#include "controls/calendar_popup.h"

#include "framework/resource_source.h"
#include "resource_ids.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// Month names: one a line (commas also separate them); a missing one shows as "Error".
QString MonthName(int month) {
    // Commas become line breaks, so a resource that uses either separator splits into the same
    // list.
    QString names = FrameworkResources().Text(QxStr::MonthNames);
    names.replace(',', '\n');
    const QStringList list = names.split('\n');
    // Computed as a signed size so that a month below 1 fails the index >= 0 test.
    const auto index = static_cast<qsizetype>(month - 1);
    return index >= 0 && index < list.size() && !list[index].trimmed().isEmpty()
               ? list[index].trimmed()
               : QStringLiteral("Error");
}

// Day heads: two characters a day, Sunday first.
QString DayHead(int weekDay) {
    // Week day 3 takes characters 6 and 7; a resource text too short for that day yields fewer
    // characters or an empty string.
    return FrameworkResources().Text(QxStr::DayHeads).mid(weekDay * 2, 2);
}

} // namespace

// The bold copy of the 9-point font is used for the title and the selected day. Resizing to
// sizeHint gives the window its size before it is first shown.
CCalendarPopup::CCalendarPopup(QWidget* owner, bool popup)
    : QWidget(owner, popup ? Qt::Popup : Qt::Widget), PopupMode(popup) {
    NormalFont = font();
    NormalFont.setPointSize(9);
    NormalFont.setStyleHint(QFont::SansSerif);
    BoldFont = NormalFont;
    BoldFont.setBold(true);
    setFont(NormalFont);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, which is the only time the
    // drag in mouseMoveEvent needs them.
    setMouseTracking(false);
    Selected = CCalendarDay::Today();
    resize(sizeHint());
}

void CCalendarPopup::SetDate(TimeValue time) {
    Select(CCalendarDay::FromTime(time));
}

// With the grid starting on Sunday and WeekDay counting 0 from Sunday, the 1st's week day is its
// column in row 0. For example, a 1st on Wednesday is cell 3, so the 15th is cell 3 + 15 - 1 = 17
// (row 2, column 3).
int CCalendarPopup::FirstCell() const {
    return CCalendarDay{Selected.Year, Selected.Month, 1}.WeekDay();
}

int CCalendarPopup::SelectedCell() const {
    return FirstCell() + Selected.Day - 1;
}

// Cells outside 0 to 41 are ignored and cause no repaint.
void CCalendarPopup::SetMark(int cell, bool marked) {
    if (cell >= 0 && cell < kCells) {
        Marks[static_cast<std::size_t>(cell)] = marked;
        update();
    }
}

bool CCalendarPopup::IsMarked(int cell) const {
    return cell >= 0 && cell < kCells && Marks[static_cast<std::size_t>(cell)];
}

void CCalendarPopup::SetShowNeighbours(bool show) {
    ShowNeighbours = show;
    update();
}

// A font 15 pixels high gives rows 15 + 5 = 20 pixels high.
int CCalendarPopup::RowHeight() const {
    const int height = QFontMetrics(NormalFont).height();
    return height + height / 3;
}

// Three characters, each widened by 60 %: an average of 5 gives (5 + 3) * 3 = 24 pixels.
int CCalendarPopup::ColumnWidth() const {
    const int average = QFontMetrics(NormalFont).averageCharWidth();
    return (average + average * 6 / 10) * 3;
}

// The width has 4 pixels of margin on each side. The height is 8 rows (title, day heads and six
// weeks) plus 2 pixels at the top and bottom.
QSize CCalendarPopup::sizeHint() const {
    return {ColumnWidth() * kColumns + 8, RowHeight() * 8 + 4};
}

// Rows are offset by 2 to skip the title and the day heads, matching what CellAt subtracts.
QRect CCalendarPopup::CellRect(int cell) const {
    const int row = cell / kColumns, column = cell % kColumns;
    return {4 + column * ColumnWidth(), 2 + (2 + row) * RowHeight(), ColumnWidth(), RowHeight()};
}

QRect CCalendarPopup::PreviousArrowRect() const {
    return {4, 2, ColumnWidth(), RowHeight()};
}

QRect CCalendarPopup::NextArrowRect() const {
    return {4 + (kColumns - 1) * ColumnWidth(), 2, ColumnWidth(), RowHeight()};
}

int CCalendarPopup::CellAt(QPoint point) const {
    // The negative test must come before the division, because integer division rounds toward
    // zero: -3 / 24 would give column 0 instead of a miss.
    const int x = point.x() - 4, y = point.y() - 2 - 2 * RowHeight();
    if (x < 0 || y < 0)
        return -1;
    const int column = x / ColumnWidth(), row = y / RowHeight();
    return column < kColumns && row < kRows ? row * kColumns + column : -1;
}

// Cells before FirstCell give negative offsets and so show the end of the previous month. For
// example, with the 1st in cell 3, cell 0 is three days before the 1st. AddDays stops these at the
// range's ends.
CCalendarDay CCalendarPopup::DayOfCell(int cell) const {
    return CCalendarDay{Selected.Year, Selected.Month, 1}.AddDays(cell - FirstCell());
}

// The day is clamped before the comparison, so a request outside the range that lands on the
// current day emits nothing. DateChanged fires only on a real change. Marks belong to cells of the
// shown month, so they are cleared only when the month or year differs.
void CCalendarPopup::Select(CCalendarDay day) {
    day = day.Clamped();
    if (day == Selected)
        return;
    if (day.Year != Selected.Year || day.Month != Selected.Month)
        Marks.fill(false);
    Selected = day;
    update();
    emit DateChanged(GetDate());
}

// As a child window this does nothing, so Escape and Enter leave it shown. hide leads to
// hideEvent, which emits Closed.
void CCalendarPopup::Close() {
    if (PopupMode && isVisible())
        hide();
}

void CCalendarPopup::keyPressEvent(QKeyEvent* event) {
    const CCalendarDay day = Selected;
    switch (event->key()) {
    case Qt::Key_Left:
        return Select(day.AddDays(-1));
    case Qt::Key_Right:
        return Select(day.AddDays(1));
    case Qt::Key_Up:
        return Select(day.AddDays(-7));
    case Qt::Key_Down:
        return Select(day.AddDays(7));
    case Qt::Key_PageUp:
        // AddMonths leaves the day unchanged when the step would leave the range, and Select then
        // emits nothing.
        return Select(day.AddMonths(-1));
    case Qt::Key_PageDown:
        return Select(day.AddMonths(1));
    case Qt::Key_Home:
        return Select({day.Year, 1, 1});
    case Qt::Key_End:
        return Select({day.Year, 12, 31});
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With CloseOnChoice off, Enter is still consumed and not passed to the parent.
        if (CloseOnChoice)
            Close();
        return;
    case Qt::Key_Escape:
        return Close();
    default:
        break;
    }
    // Only a single typed character is offered to AfterShortcut; a character outside Latin-1
    // converts to 0, which matches no shortcut. Keys that are not handled go to QWidget so that
    // the owner can see them.
    const auto shortcut = event->text().size() == 1
                              ? day.AfterShortcut(event->text().front().toLatin1())
                              : std::nullopt;
    if (shortcut)
        Select(*shortcut);
    else
        QWidget::keyPressEvent(event);
}

void CCalendarPopup::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // A press outside the widget's rectangle closes the pop-up without selecting.
    if (PopupMode && !rect().contains(point)) {
        Close();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    // The month changes only on release. The press just records the arrow and repaints it as
    // pressed.
    if (PreviousArrowRect().contains(point))
        PressedArrow = Arrow::Previous;
    else if (NextArrowRect().contains(point))
        PressedArrow = Arrow::Next;
    if (PressedArrow != Arrow::None) {
        update();
        return;
    }
    const int cell = CellAt(point);
    if (cell < 0)
        return;
    const CCalendarDay day = DayOfCell(cell);
    const bool inMonth = day.Month == Selected.Month && day.Year == Selected.Year;
    // A neighbour-month day is selectable only while it is shown. Selecting it switches the shown
    // month and clears the marks.
    if (!inMonth && !ShowNeighbours)
        return;
    // Set before Select, so that mouseReleaseEvent knows that this press chose a day.
    Choosing = true;
    Select(day);
}

void CCalendarPopup::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click selects again like a press. Its release then follows the
    // normal path.
    mousePressEvent(event);
}

void CCalendarPopup::mouseMoveEvent(QMouseEvent* event) {
    if (!Choosing)
        return;
    const int cell = CellAt(event->position().toPoint());
    if (cell < 0)
        return;
    const CCalendarDay day = DayOfCell(cell);
    // Dragging moves the selection only within the shown month, so passing over neighbour cells
    // never switches the month in mid-drag.
    if (day.Month == Selected.Month && day.Year == Selected.Year)
        Select(day);
}

void CCalendarPopup::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (PressedArrow != Arrow::None) {
        const Arrow arrow = PressedArrow;
        PressedArrow = Arrow::None;
        update();
        // The step happens only when the button is released over the same arrow it was pressed on.
        // Moving off the arrow cancels it.
        if (arrow == Arrow::Previous && PreviousArrowRect().contains(point))
            Select(Selected.AddMonths(-1));
        else if (arrow == Arrow::Next && NextArrowRect().contains(point))
            Select(Selected.AddMonths(1));
        return;
    }
    if (!Choosing)
        return;
    Choosing = false;
    const int cell = CellAt(point);
    // The pop-up closes only when the button is released over the selected day's cell. A drag that
    // ends off the grid leaves it open.
    if (cell >= 0 && DayOfCell(cell) == Selected && CloseOnChoice)
        Close();
}

void CCalendarPopup::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CCalendarPopup::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // A pop-up loses the focus to another window: it is done.
    if (PopupMode && event->reason() != Qt::PopupFocusReason)
        Close();
    // Repainting adds or removes the focus frame drawn around the selected day.
    update();
}

void CCalendarPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Open makes hideEvent emit Closed once per showing. Press state left over from a hide in
    // mid-press is dropped.
    Open = true;
    Choosing = false;
    PressedArrow = Arrow::None;
}

void CCalendarPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (Open) {
        Open = false;
        emit Closed();
    }
}

void CCalendarPopup::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor face = colours.color(QPalette::Button);
    const QColor text =
        isEnabled() ? colours.color(QPalette::ButtonText) : colours.color(QPalette::Dark);
    const QColor shadow = colours.color(QPalette::Dark);
    painter.fillRect(rect(), face);
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // The title between the two month arrows.
    const QRect title(4, 2, ColumnWidth() * kColumns, RowHeight());
    painter.setFont(BoldFont);
    painter.setPen(text);
    painter.drawText(title, Qt::AlignCenter,
                     MonthName(Selected.Month) + ' ' +
                         QString("%1").arg(Selected.Year, 4, 10, QChar('0')));
    // The triangle's tip lies a quarter row height from the centre, toward the arrow's side; its
    // base is the same distance on the other side. A pressed arrow gets a shadow box inset by 2
    // pixels.
    auto drawArrow = [&](QRect box, bool left, bool pressed) {
        if (pressed)
            painter.fillRect(box.adjusted(2, 2, -2, -2), shadow);
        const QPointF centre = QRectF(box).center();
        const double s = RowHeight() / 4.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(text);
        const double tip = left ? -s : s;
        painter.drawPolygon(QPolygonF(
            {centre + QPointF(tip, 0), centre + QPointF(-tip, -s), centre + QPointF(-tip, s)}));
        painter.setBrush(Qt::NoBrush);
    };
    drawArrow(PreviousArrowRect(), true, PressedArrow == Arrow::Previous);
    drawArrow(NextArrowRect(), false, PressedArrow == Arrow::Next);

    // The day names, with a line under them.
    painter.setFont(NormalFont);
    painter.setPen(text);
    for (int column = 0; column < kColumns; ++column) {
        const QRect box(4 + column * ColumnWidth(), 2 + RowHeight(), ColumnWidth(), RowHeight());
        painter.drawText(box, Qt::AlignCenter, DayHead(column));
    }
    // This line runs one pixel above the first week row, the bottom pixel of the day-head row.
    const int lineY = 2 + 2 * RowHeight() - 1;
    painter.setPen(shadow);
    painter.drawLine(4, lineY, 4 + kColumns * ColumnWidth(), lineY);

    // The days.
    const int first = FirstCell();
    // Cells first to last hold the shown month. The others are drawn, in the shadow colour, only
    // when neighbours are shown.
    const int last = first + Selected.DaysInThisMonth() - 1;
    for (int cell = 0; cell < kCells; ++cell) {
        const QRect box = CellRect(cell);
        const bool inMonth = cell >= first && cell <= last;
        if (!inMonth && !ShowNeighbours)
            continue;
        const int number = DayOfCell(cell).Day;
        const bool selected = cell == SelectedCell();
        // A mark's highlight colours override the in-month and neighbour text colours.
        if (IsMarked(cell)) {
            painter.fillRect(box, colours.color(QPalette::Highlight));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(inMonth ? text : shadow);
        }
        painter.setFont(selected ? BoldFont : NormalFont);
        // The number is right-aligned in a two-character field, so single digits line up with
        // double ones.
        painter.drawText(box, Qt::AlignCenter, QString("%1").arg(number, 2));
        // A sunken frame (dark at the top and left, light at the bottom and right) shows the
        // selected day only while the widget has the focus.
        if (selected && hasFocus()) {
            painter.setPen(shadow);
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.topLeft(), box.bottomLeft());
            painter.setPen(colours.color(QPalette::Light));
            painter.drawLine(box.bottomLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomRight());
        }
    }
}
