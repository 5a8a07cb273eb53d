/*
 * Replaces Qt's tool tips and status tips on a tool bar with its own. Every pointer move over the
 * bar or a watched button reaches OnPointerMoved through the event filter. That method puts the
 * button's status tip into the frame's status bar at once and starts a single-shot delay.
 * OnDelayOver then has the separate top-level CTipWindow show the command's menu text below the
 * pointer. The bar's ShownCommand marks the command whose tip is pending or shown, and HideTip
 * clears it together with the timer.
 */
#include "tool_tip_bar.h"

#include "framework/frame_window.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>

namespace {

// The pointer's height: the desktop's cursor size when it gives one.
int CursorHeight() {
    const char* size = std::getenv("XCURSOR_SIZE");
    // atoi gives 0 for text that is no number, so an unset, empty or malformed value, like a zero
    // or negative one, falls back to 24.
    const int value = size != nullptr ? std::atoi(size) : 0;
    return value > 0 ? value : 24;
}

} // namespace

CTipWindow::CTipWindow(int pointSize)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TipWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QFont tipFont = font();
    tipFont.setPointSize(pointSize);
    tipFont.setWeight(QFont::Normal);
    setFont(tipFont);
}

void CTipWindow::ShowTip(unsigned command, const QString& text, const QPoint& pointer) {
    // A repeated call for the tip already on screen returns before moving it, so the window stays
    // put while the pointer wiggles over one button.
    if (isVisible() && command == ShownCommand)
        return;
    ShownCommand = command;
    TipText = text;
    const QFontMetrics metrics(font());
    // Sized for one line plus Margin on each side: text 60 pixels wide with Margin 3 gives a
    // window 66 wide.
    const QSize size(metrics.horizontalAdvance(text) + 2 * Margin, metrics.height() + 2 * Margin);
    // The gap clears the pointer's image: with a cursor height of 24 the tip's top lies 29 pixels
    // under the pointer, plus VerticalOffset.
    const int below = CursorHeight() + 5;
    QPoint place(pointer.x(), pointer.y() + below + VerticalOffset);
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        // right() is the last column inside the screen, so right()+1 is the first one past it; a
        // tip reaching it is pushed left until its right edge meets the screen's.
        if (place.x() + size.width() >= area.right() + 1)
            place.setX(area.right() + 1 - size.width());
        // A tip running past the bottom is set back from the screen's bottom by the gap and
        // offset: bottom() 1079, height 20, offset 0 and gap 29 put its top at 1031.
        if (place.y() + size.height() > area.bottom() + 1)
            place.setY(area.bottom() + 1 - size.height() - VerticalOffset - below);
    }
    setGeometry(QRect(place, size));
    show();
    raise();
    update();
}

void CTipWindow::HideTip() {
    hide();
    // Clearing the command lets the next ShowTip for the same command past the check at its start.
    ShownCommand = 0;
}

void CTipWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 128));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, TipText);
}

CToolTipBar::CToolTipBar(CFrameWnd& frame)
    : QToolBar(&frame), Frame(frame), Tip(new CTipWindow(kTipPointSize)) {
    setMouseTracking(true);
    installEventFilter(this);
    // Tips go on once the tip window exists.
    Tips = true;
    DelayTimer.setSingleShot(true);
    DelayTimer.setTimerType(Qt::PreciseTimer); // never before the delay is over
    connect(&DelayTimer, &QTimer::timeout, this, &CToolTipBar::OnDelayOver);
    // Leaving the program's window ends the tip and the prompt, as nothing is under the
    // pointer then.
    connect(qApp, &QApplication::focusWindowChanged, this, [this] {
        if (!IsActive()) {
            HideTip();
            ClearPrompt();
        }
    });
}

CToolTipBar::~CToolTipBar() {
    delete Tip;
}

void CToolTipBar::AddButton(QAction* action) {
    addAction(action);
    // widgetForAction gives the button made for the action; tracking makes it report moves with no
    // mouse button down, and the filter catches its tip events.
    if (QWidget* button = widgetForAction(action)) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
}

void CToolTipBar::SetTipsOn(bool on) {
    Tips = on;
    if (!on)
        HideTip();
}

QString CToolTipBar::TipText(unsigned command) const {
    // The menu text is cut to 50 characters before the cuts at "..." and tab: "&Open...\tCtrl+O"
    // becomes "Open".
    QString text = QString::fromStdString(Frame.MenuText(command)).left(50);
    text = text.section("...", 0, 0).section('\t', 0, 0);
    return text.remove('&');
}

bool CToolTipBar::IsActive() const {
    const QWidget* main = window();
    // ButtonHeld counts as inactive, so no tip appears while a mouse button is down.
    return QApplication::activeWindow() == main && main->isEnabled() && !main->isMinimized() &&
           !ButtonHeld;
}

void CToolTipBar::ClearPrompt() {
    if (Prompts && Frame.statusBar() != nullptr)
        Frame.statusBar()->clearMessage();
}

void CToolTipBar::HideTip() {
    DelayTimer.stop();
    Tip->HideTip();
    ShownCommand = 0;
}

void CToolTipBar::OnPointerMoved(const QPoint& global, QWidget* under) {
    LastPointer = global;
    if (!IsActive()) {
        HideTip();
        ClearPrompt();
        return;
    }
    auto* button = qobject_cast<QToolButton*>(under);
    QAction* action = button != nullptr ? button->defaultAction() : nullptr;
    // The command is the action's object name read as a number; toUInt gives 0 for a name that is
    // none, so such a button counts as no command.
    const unsigned command = action != nullptr ? action->objectName().toUInt() : 0;
    if (command == 0) {
        ClearPrompt();
        HideTip();
        CommandUnderPointer = 0;
        return;
    }
    CommandUnderPointer = command;
    if (command != ShownCommand) {
        if (Prompts && Frame.statusBar() != nullptr)
            Frame.statusBar()->showMessage(action->statusTip());
        HideTip();
    }
    // ShownCommand is set as the delay starts, so further moves over the same button do not
    // restart it; a move during the delay leaves LastPointer apart from PointerPosition, and no
    // tip comes until the pointer leaves the button.
    if (Tips && command != ShownCommand) {
        PointerPosition = global;
        ShownCommand = command;
        DelayTimer.start(Delay);
    }
}

void CToolTipBar::OnDelayOver() {
    DelayTimer.stop();
    // Shown only if the pointer has not moved since the delay began, still rests on that command,
    // and the window is still active.
    if (IsActive() && LastPointer == PointerPosition && ShownCommand != 0 &&
        ShownCommand == CommandUnderPointer)
        Tip->ShowTip(ShownCommand, TipText(ShownCommand), PointerPosition);
}

bool CToolTipBar::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ToolTip:
    case QEvent::StatusTip:
        return true; // the bar's own tip and prompt take their place
    case QEvent::MouseMove: {
        // A move a button does not take reaches the bar as well: judge by what lies under
        // the pointer, not by who got the event.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        OnPointerMoved(global, childAt(mapFromGlobal(global)));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        ButtonHeld = true;
        HideTip();
        break;
    case QEvent::MouseButtonRelease:
        // buttons() after a release lists those still held, so releasing one of two keeps
        // ButtonHeld set.
        ButtonHeld = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        HideTip();
        break;
    case QEvent::Leave:
        // Only the bar's own Leave counts; leaving a button for a gap of the bar is handled by the
        // next move.
        if (widget == this) {
            HideTip();
            ClearPrompt();
            CommandUnderPointer = 0;
        }
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}
