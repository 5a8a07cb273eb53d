#pragma once

// A shown top-level window that hosts the controls under test, offscreen, and helpers to
// drive them with real key and mouse events.

#include "controls/calendar_day.h"
#include "locale_date_time.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

class CControlHost {
public:
    CControlHost() : Window(std::make_unique<QWidget>()) {
        Window->resize(320, 200);
        Window->show();
        QApplication::setActiveWindow(Window.get());
        (void)QTest::qWaitForWindowExposed(Window.get());
    }
    QWidget* Get() const { return Window.get(); }
    // Places a control in the window and gives it the focus.
    template <typename T> T* Place(T* control, int width = 140) {
        control->setGeometry(10, 10, width, 24);
        control->show();
        control->setFocus();
        return control;
    }

private:
    std::unique_ptr<QWidget> Window;
};

inline CIntlSettings IntlOf(const char* shortDate, const char* dateSeparator = "/",
                            const char* timeSeparator = ":", int hours24 = 1, int leadingZero = 0) {
    CIntlSettings intl;
    intl.ShortDate = shortDate;
    intl.DateSeparator = dateSeparator;
    intl.TimeSeparator = timeSeparator;
    intl.TwentyFourHour = hours24;
    intl.LeadingZero = leadingZero;
    return intl;
}

inline std::string DayText(const CCalendarDay& day) {
    return std::to_string(day.Year) + "-" + std::to_string(day.Month) + "-" +
           std::to_string(day.Day);
}
