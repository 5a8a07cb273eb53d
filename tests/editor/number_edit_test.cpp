// The period value: three digits at most, digits and backspace only, arrows inside 1 to 999.

#include "controls/number_edit.h"
#include "controls/spin_button.h"

#include "controls_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberEdit, TakesThreeDigitsAndBackspaceOnly) {
    CControlHost host;
    auto* edit = host.Place(new CNumberEdit(host.Get()));
    edit->clear();
    EXPECT_EQ(edit->GetValue(), 0); // an empty field
    QTest::keyClicks(edit, "1a2-3");
    EXPECT_EQ(edit->text(), "123");
    EXPECT_EQ(edit->GetValue(), 123);
    QTest::keyClicks(edit, "4");
    EXPECT_EQ(edit->text(), "123"); // a fourth digit is ignored
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->GetValue(), 12);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->GetValue(), 0);
    // A shown value is selected whole, so typing replaces it.
    edit->SetValue(999);
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->GetValue(), 7);
}

TEST(NumberEdit, ArrowsStayInsideOneTo999) {
    CControlHost host;
    auto* edit = host.Place(new CNumberEdit(host.Get()));
    edit->SetValue(998);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->GetValue(), 999);
    EXPECT_EQ(edit->text(), "999");
    edit->SetValue(2);
    auto* arrows = qobject_cast<CSpinButton*>(edit->CompanionControl());
    ASSERT_NE(arrows, nullptr);
    const QPoint down(arrows->width() - 2, arrows->height() - 2);
    QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier, down);
    QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier, down);
    EXPECT_EQ(edit->GetValue(), 1);
    QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(edit->GetValue(), 2);
}

} // namespace
