// The arrows' repeat is timer behaviour: one step at the press, the next after 400 ms, then
// one every 50 ms while the pointer stays in the pressed half, none after the release.

#include "controls/spin_button.h"

#include "controls_fixture.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(SpinButton, AHeldHalfRepeatsAfterTheFirstDelayUntilReleased) {
    CControlHost host;
    auto* spin = host.Place(new CSpinButton(host.Get()), 30);
    spin->resize(30, 30);
    QSignalSpy steps(spin, &CSpinButton::Stepped);
    const QPoint up(5, 5), down(25, 25);

    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
    ASSERT_EQ(steps.count(), 1); // at once
    EXPECT_EQ(steps.at(0).at(0).toInt(), 1);
    ASSERT_TRUE(steps.wait(2000));
    const qint64 first = clock.elapsed();
    EXPECT_GE(first, CSpinButton::kFirstDelayMs - 5);
    ASSERT_TRUE(steps.wait(2000));
    ASSERT_TRUE(steps.wait(2000));
    const qint64 third = clock.elapsed();
    EXPECT_GE(third - first, 2 * CSpinButton::kRepeatMs - 5);
    EXPECT_LT(third - first, CSpinButton::kFirstDelayMs); // repeating, not waiting again
    for (const auto& step : steps)
        EXPECT_EQ(step.at(0).toInt(), 1);

    // Out of the pressed half the repeat pauses; back in, it goes on.
    SendMouse(*spin, QEvent::MouseMove, down, Qt::LeftButton);
    const auto paused = steps.count();
    EXPECT_FALSE(steps.wait(4 * CSpinButton::kRepeatMs));
    EXPECT_EQ(steps.count(), paused);
    SendMouse(*spin, QEvent::MouseMove, up, Qt::LeftButton);
    ASSERT_TRUE(steps.wait(2000));

    QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
    const auto released = steps.count();
    EXPECT_FALSE(steps.wait(CSpinButton::kFirstDelayMs + 100));
    EXPECT_EQ(steps.count(), released);
}

TEST(SpinButton, TheLowerRightHalfStepsDownAndAShortClickStepsOnce) {
    CControlHost host;
    auto* spin = host.Place(new CSpinButton(host.Get()), 30);
    spin->resize(30, 30);
    QSignalSpy steps(spin, &CSpinButton::Stepped);
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(25, 25));
    ASSERT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.at(0).at(0).toInt(), -1);
    EXPECT_FALSE(steps.wait(CSpinButton::kFirstDelayMs + 100));
    EXPECT_EQ(steps.count(), 1);
}

} // namespace
