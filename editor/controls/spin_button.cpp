/*
 * Draws the diagonal up/down button and turns presses into Stepped signals. A press finds the half
 * under the pointer, steps once and starts the single-shot FirstDelay. Its timeout starts
 * RepeatTimer, whose ticks step again only while the pointer is over the held half. Release stops
 * both timers. Pressed and Over are shared by the mouse handlers, Repeat and paintEvent, which
 * darkens the held half while the pointer is on it.
 */
#include "controls/spin_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

CSpinButton::CSpinButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    FirstDelay.setSingleShot(true);
    FirstDelay.setTimerType(Qt::PreciseTimer);
    RepeatTimer.setTimerType(Qt::PreciseTimer);
    // Repeating begins only after the first delay ends, then ticks every 50 ms.
    connect(&FirstDelay, &QTimer::timeout, this, [this] { RepeatTimer.start(kRepeatMs); });
    connect(&RepeatTimer, &QTimer::timeout, this, &CSpinButton::Repeat);
}

QSize CSpinButton::sizeHint() const {
    return {16, 16};
}

int CSpinButton::HalfAt(QPointF point) const {
    if (!QRectF(rect()).contains(point))
        return 0;
    // The diagonal runs from (0, h) to (w, 0): above it is the upper-left triangle.
    const double w = width(), h = height();
    // In a 16 by 16 box, (4, 4) gives 0.5 and steps up, while (12, 12) gives 1.5 and steps down. A
    // point exactly on the diagonal steps down.
    return point.x() / w + point.y() / h < 1.0 ? 1 : -1;
}

void CSpinButton::Repeat() {
    if (Pressed != 0 && Over)
        emit Stepped(Pressed);
}

void CSpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    Pressed = HalfAt(event->position());
    Over = Pressed != 0;
    if (Pressed == 0)
        return;
    update();
    emit Stepped(Pressed);
    // Stopping the repeat timer makes a new press wait the full first delay again.
    RepeatTimer.stop();
    FirstDelay.start(kFirstDelayMs);
}

void CSpinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as a second press, so a fast second click also steps.
    mousePressEvent(event);
}

void CSpinButton::mouseMoveEvent(QMouseEvent* event) {
    if (Pressed == 0)
        return;
    // Over becomes true again only in the same half. Sliding to the other half pauses the repeats
    // without changing direction.
    const bool over = HalfAt(event->position()) == Pressed;
    if (over != Over) {
        Over = over;
        update();
    }
}

void CSpinButton::mouseReleaseEvent(QMouseEvent* /*event*/) {
    FirstDelay.stop();
    RepeatTimer.stop();
    Pressed = 0;
    Over = false;
    update();
}

void CSpinButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    // The half-pixel inset puts the one-pixel border on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPolygonF up({box.bottomLeft(), box.topLeft(), box.topRight()});
    const QPolygonF down({box.bottomLeft(), box.topRight(), box.bottomRight()});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Pressed == 1 && Over ? colours.dark() : colours.button());
    painter.drawPolygon(up);
    painter.setBrush(Pressed == -1 && Over ? colours.dark() : colours.button());
    painter.drawPolygon(down);
    painter.setPen(colours.color(QPalette::Shadow));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.bottomLeft(), box.topRight());
    // A small arrow in each triangle.
    const QColor arrow =
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(arrow);
    const double w = box.width(), h = box.height();
    const QPointF upCentre(box.left() + w * 0.3, box.top() + h * 0.32);
    const QPointF downCentre(box.left() + w * 0.7, box.top() + h * 0.68);
    // Each arrow's half-width is 14% of the smaller side, and never less than 2 pixels.
    const double s = std::max(2.0, std::min(w, h) * 0.14);
    painter.drawPolygon(QPolygonF({upCentre + QPointF(-s, s * 0.6), upCentre + QPointF(s, s * 0.6),
                                   upCentre + QPointF(0, -s * 0.6)}));
    painter.drawPolygon(
        QPolygonF({downCentre + QPointF(-s, -s * 0.6), downCentre + QPointF(s, -s * 0.6),
                   downCentre + QPointF(0, s * 0.6)}));
}
