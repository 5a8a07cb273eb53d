#pragma once

#include <QTimer>
#include <QWidget>

// The small arrow control at the right edge of the time, number and date edits: a bordered
// box cut by its diagonal from the lower-left to the upper-right corner; the upper-left
// triangle steps up, the lower-right one down. Pressing a half steps once at once; held for
// 400 ms it steps again every 50 ms while the pointer stays in that half. Releasing stops.
class CSpinButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstDelayMs = 400;
    static constexpr int kRepeatMs = 50;

    explicit CSpinButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

signals:
    // +1 for a step up, -1 for a step down.
    void Stepped(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // +1 over the upper-left triangle, -1 over the lower-right one, 0 outside.
    int HalfAt(QPointF point) const;
    void Repeat();

    int Pressed = 0;   // the half held down, 0 for none
    bool Over = false; // the pointer is still in the held half
    QTimer FirstDelay;
    QTimer RepeatTimer;
};
