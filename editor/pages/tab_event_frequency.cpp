/*
 * Edits an event's timing: either one moment, or a repeating period from a start with an optional
 * end, and it lists the next runs that timing gives. OnInitDialog fills the fields from the
 * SchedulerDefaults settings, then from the event that SetEvent copied into Loaded. It then wires
 * every edit, list and button to UpdatePreview. QuietTiming reads the fields without asking
 * anything, so the preview can follow each change. ApplyToEvent checks the same fields, asks the
 * user where a choice is needed and writes the event. SetEvent must run before the page is made,
 * since OnInitDialog reads NewEvent and Loaded.
 */
#include "pages/tab_event_frequency.h"

#include "controls/number_edit.h"
#include "pages/page_result.h"
#include "run_preview.h"

#include "framework/dialog.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

#include "calendar.h"
#include "clock.h"
#include "local_time.h"
#include "qx_sch32.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include <cstdlib>

namespace {

constexpr char kSchedulerDefaults[] = "SchedulerDefaults";
// Style for warnings the user may accept with OK or refuse with Cancel; callers treat any answer
// but IDOK as a refusal.
constexpr unsigned kExclamation = MB_OKCANCEL | MB_ICONEXCLAMATION;
// The most units a period has: what PeriodValue holds.
constexpr int kMostUnits = 0xFFFF;

// The period `value` units of `unit` make, when the event can hold it and repeat by it: a
// count from 1 to kMostUnits whose period fits (3550 weeks at most).
bool IsPeriodHeld(int value, PeriodUnit unit) {
    // The range is tested before the casts below, so a negative or oversized count never reaches
    // the unsigned period value.
    if (value < 1 || value > kMostUnits)
        return false;
    // A scratch event decides whether the period fits, so the page accepts exactly the periods the
    // event itself accepts.
    CScheduleEvent probe;
    probe.SetPeriodUnits(static_cast<std::int32_t>(unit));
    probe.SetPeriodValue(static_cast<std::uint32_t>(value));
    return probe.HasValidPeriod();
}

// The list index a unit shows: END_OF_MONTH shows as months.
int UnitIndexOf(PeriodUnit unit) {
    // Other units sit at their value minus 1, matching the +1 that the apply and preview paths add
    // back to currentIndex.
    return unit == PeriodUnit::EndOfMonth ? 4 : static_cast<int>(unit) - 1;
}

} // namespace

// Starts from the struct's built-in values and replaces each one from the settings; a missing
// section leaves all of them.
CFrequencyDefaults CFrequencyDefaults::Read() {
    CFrequencyDefaults defaults;
    if (Scheduler_SectionPresent(kSchedulerDefaults) == 0)
        return defaults;
    const unsigned skip = Scheduler_ReadINIVal(kSchedulerDefaults, "SkipWeekends");
    // A missing key counts as skipping weekends, as does any non-zero value.
    defaults.SkipWeekends = skip == QXSCH32_VALUE_MISSING || skip != 0;
    // The zeroed buffer makes strtol give 0 when nothing is read, and 0 is raised to 1. For
    // example, "1500" gives 999, while "0" or "abc" give 1.
    char text[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kSchedulerDefaults, "DefTimeValue", text);
    const long value = std::strtol(text, nullptr, 10);
    // The field holds three digits: a stored value beyond them is cut to the most it shows.
    defaults.Value = value < 1 ? 1 : value > 999 ? 999 : static_cast<int>(value);
    const unsigned unit = Scheduler_ReadINIVal(kSchedulerDefaults, "DefTimeUnit");
    // Any index above 4 falls back to 2, the days entry.
    defaults.UnitIndex = unit <= 4 ? static_cast<int>(unit) : 2;
    const unsigned end = Scheduler_ReadINIVal(kSchedulerDefaults, "EndTime");
    // Only a present, non-zero value asks for an end.
    defaults.HasEnd = end != QXSCH32_VALUE_MISSING && end != 0;
    return defaults;
}

CTabEventFrequency::CTabEventFrequency() : CPropertyPage(QxRes::FrequencyPage, QxHelp::Frequency) {}

void CTabEventFrequency::SetEvent(const CScheduleEvent& event) {
    // An unnamed event leaves NewEvent true, so the page offers the defaults starting now.
    if (event.Name.empty())
        return;
    NewEvent = false;
    Loaded.PeriodUnits = event.PeriodUnits;
    Loaded.StartTime = event.StartTime;
    Loaded.EndTime = event.EndTime;
    Loaded.PeriodValue = event.PeriodValue;
    Loaded.WeekendDisable = event.WeekendDisable;
}

void CTabEventFrequency::OnInitDialog() {
    // Captured once: every check for a passed moment compares with the time the page opened, not
    // the time OK is pressed.
    PageOpenTime = CurrentTime();
    QWidget& page = *Window();
    Intl = ReadIntlSettings();
    Once.Attach(page, QxCtl::FreqOnceDate, QxCtl::FreqOnceTime, QxCtl::FreqOnceHalf, Intl);
    Start.Attach(page, QxCtl::FreqStartDate, QxCtl::FreqStartTime, QxCtl::FreqStartHalf, Intl);
    End.Attach(page, QxCtl::FreqEndDate, QxCtl::FreqEndTime, QxCtl::FreqEndHalf, Intl);
    // The field takes every count a schedule file holds, so an event read from one shows and
    // keeps its own period (three digits would show 1440 minutes as 144, and OK would store
    // that).
    Value = ReplaceControlWith(page, QxCtl::FreqValue, new CNumberEdit(&page, kMostUnits));

    auto* units = Item<QComboBox>(QxCtl::FreqUnit);
    units->clear();
    for (const std::string& line : FrameworkResources().Lines(QxStr::PeriodUnitNames))
        units->addItem(QString::fromStdString(line));
    Value->SetValue(1);

    // The defaults, then today and now.
    const CFrequencyDefaults defaults = CFrequencyDefaults::Read();
    Item<QCheckBox>(QxCtl::FreqSkipWeekends)->setChecked(defaults.SkipWeekends);
    Value->SetValue(defaults.Value);
    units->setCurrentIndex(defaults.UnitIndex);
    Item<QCheckBox>(QxCtl::FreqHasEnd)->setChecked(defaults.HasEnd);
    bool periodic = true;
    // All three fields start at now, so any fields the loaded event does not set still show a
    // usable moment.
    for (CMomentFields* moment : {&Start, &End, &Once})
        moment->ShowNow();

    // A loaded event overrides the defaults shown above. A one-time event leaves the periodic
    // fields on defaults and now.
    if (!NewEvent) {
        switch (Loaded.PeriodUnits) {
        case PeriodUnit::Once:
            periodic = false;
            Once.Show(Loaded.StartTime);
            break;
        case PeriodUnit::Minute:
        case PeriodUnit::Hour:
        case PeriodUnit::Day:
        case PeriodUnit::Week:
        case PeriodUnit::Month:
        case PeriodUnit::EndOfMonth:
            Item<QCheckBox>(QxCtl::FreqSkipWeekends)->setChecked(Loaded.WeekendDisable);
            Start.Show(Loaded.StartTime);
            // Without an end (EndTime 0), the end fields keep now and the box is cleared.
            if (Loaded.EndTime != 0)
                End.Show(Loaded.EndTime);
            Item<QCheckBox>(QxCtl::FreqHasEnd)->setChecked(Loaded.EndTime != 0);
            // An end-of-month event shows a count of 1 and the months entry. OK then asks again,
            // if the start is a month's last day, whether to repeat on month ends.
            Value->SetValue(Loaded.PeriodUnits == PeriodUnit::EndOfMonth ? 1 : Loaded.PeriodValue);
            units->setCurrentIndex(UnitIndexOf(Loaded.PeriodUnits));
            break;
        default: // PATTERN and unknown units: the page offers a periodic event from now
            break;
        }
    }
    // setChecked does not emit clicked, so SetMode is called directly to enable the matching
    // group.
    Item<QRadioButton>(periodic ? QxCtl::FreqPeriodic : QxCtl::FreqOnce)->setChecked(true);
    SetMode(periodic);

    QObject::connect(Item<QRadioButton>(QxCtl::FreqOnce), &QRadioButton::clicked, &page,
                     [this] { SetMode(false); });
    QObject::connect(Item<QRadioButton>(QxCtl::FreqPeriodic), &QRadioButton::clicked, &page,
                     [this] { SetMode(true); });
    QObject::connect(Item<QCheckBox>(QxCtl::FreqHasEnd), &QCheckBox::clicked, &page,
                     [this] { FollowEndBox(); });

    // The preview follows every change of the fields.
    auto* preview = Item<QListWidget>(QxCtl::FreqPreview);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview->setTextElideMode(Qt::ElideRight);
    // These signals also fire on changes made by code, so values written into the fields refresh
    // the preview too.
    for (auto* edit : page.findChildren<QLineEdit*>())
        QObject::connect(edit, &QLineEdit::textChanged, &page, [this] { UpdatePreview(); });
    for (auto* list : page.findChildren<QComboBox*>())
        QObject::connect(list, &QComboBox::currentIndexChanged, &page, [this] { UpdatePreview(); });
    for (auto* box : page.findChildren<QAbstractButton*>())
        QObject::connect(box, &QAbstractButton::toggled, &page, [this] { UpdatePreview(); });
    UpdatePreview();
}

bool CTabEventFrequency::Periodic() const {
    // Periodic unless the once radio is checked.
    return !Item<QRadioButton>(QxCtl::FreqOnce)->isChecked();
}

// Enables one group and disables the other. FollowEndBox runs last because the end fields depend
// on both the mode and the end box.
void CTabEventFrequency::SetMode(bool periodic) {
    for (const unsigned id : {QxCtl::FreqOnceDate, QxCtl::FreqOnceTime, QxCtl::FreqOnceHalf})
        Item(id)->setEnabled(!periodic);
    for (const unsigned id : {QxCtl::FreqStartDate, QxCtl::FreqStartTime, QxCtl::FreqStartHalf,
                              QxCtl::FreqHasEnd, QxCtl::FreqValue, QxCtl::FreqUnit})
        Item(id)->setEnabled(periodic);
    Item(QxCtl::FreqSkipWeekends)->setEnabled(periodic);
    FollowEndBox();
}

void CTabEventFrequency::FollowEndBox() {
    // The end fields are active only in periodic mode with the end box checked.
    const bool end = Periodic() && Item<QCheckBox>(QxCtl::FreqHasEnd)->isChecked();
    for (const unsigned id : {QxCtl::FreqEndDate, QxCtl::FreqEndTime, QxCtl::FreqEndHalf})
        Item(id)->setEnabled(end);
}

int CTabEventFrequency::ApplyToEvent(CScheduleEvent& event) {
    // The sheet closed without showing this page. An existing event keeps its timing untouched,
    // and a new one gets the defaults starting now.
    if (!WasCreated()) {
        if (!NewEvent)
            return IDOK;
        const CFrequencyDefaults defaults = CFrequencyDefaults::Read();
        event.StartTime = CurrentTime();
        event.NextTime = event.StartTime;
        // The list position goes back to a unit value; the default index 2 gives unit 3.
        event.SetPeriodUnits(defaults.UnitIndex + 1);
        event.SetPeriodValue(static_cast<std::uint32_t>(defaults.Value));
        event.WeekendDisable = defaults.SkipWeekends;
        // Without the page's fields no end moment exists. The user is warned, OK goes on with no
        // end, and any other answer keeps the sheet open.
        if (defaults.HasEnd && ShowMessage(QxStr::EndPassed, kExclamation) != IDOK)
            return IDRETRY;
        return IDOK;
    }
    return Periodic() ? ApplyPeriodic(event) : ApplyOnce(event);
}

int CTabEventFrequency::ApplyPeriodic(CScheduleEvent& event) {
    // Checks run in page order: start date, start time, count, then the end. The first failure
    // returns.
    const CMomentFields::CValue start = Start.Read();
    if (!start.Date)
        return StayOrClose(QxStr::BadStartDate);
    if (!start.Time)
        return StayOrClose(QxStr::BadStartTime);
    const int value = Value->GetValue();
    auto unit = static_cast<PeriodUnit>(Item<QComboBox>(QxCtl::FreqUnit)->currentIndex() + 1);
    // An empty field, and a count the event cannot hold or repeat by, is refused, never cut
    // or wrapped to another period.
    if (!IsPeriodHeld(value, unit) || !start.Composed)
        return StayOrClose(QxStr::BadTime);
    // If the start is a month's last day, for example 30 April (DaysInMonth gives 30), Yes repeats
    // on each month's last day and No keeps plain months. Cancel stays on the page. The count was
    // already checked against Month.
    if (unit == PeriodUnit::Month) {
        const auto day = BreakLocalTime(*start.Composed);
        if (day && day->Day == DaysInMonth(day->Year, day->Month)) {
            const int answer =
                ShowMessage(QxStr::MonthEndQuestion, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return IDRETRY;
            if (answer == IDYES)
                unit = PeriodUnit::EndOfMonth;
        }
    }
    TimeValue end = 0; // no end
    if (Item<QCheckBox>(QxCtl::FreqHasEnd)->isChecked()) {
        const CMomentFields::CValue read = End.Read();
        if (!read.Date)
            return StayOrClose(QxStr::BadEndDate);
        if (!read.Time || !read.Composed)
            return StayOrClose(QxStr::BadEndTime);
        end = *read.Composed;
        // An end earlier than the start is reported first. An end after the start but before the
        // page opened is reported as passed. OK drops the end, and any other answer stays.
        const unsigned problem = end < *start.Composed ? QxStr::EndBeforeStart
                                 : end < PageOpenTime  ? QxStr::EndPassed
                                                       : 0;
        if (problem != 0) {
            if (ShowMessage(problem, kExclamation) != IDOK)
                return IDRETRY;
            end = 0; // go on without this end
        }
    }
    event.SetPeriodUnits(static_cast<std::int32_t>(unit));
    event.SetPeriodValue(static_cast<std::uint32_t>(value));
    event.StartTime = *start.Composed;
    // NextTime is reset to the new start, replacing whatever next run the old timing had.
    event.NextTime = event.StartTime;
    event.WeekendDisable = Item<QCheckBox>(QxCtl::FreqSkipWeekends)->isChecked();
    // Without the end box, or with its end given up, the event has no end.
    event.EndTime = end;
    return IDOK;
}

int CTabEventFrequency::ApplyOnce(CScheduleEvent& event) {
    // Only the moment is written; WeekendDisable and EndTime keep the values the event already
    // had.
    const CMomentFields::CValue moment = Once.Read();
    if (!moment.Date)
        return StayOrClose(QxStr::BadDate);
    if (!moment.Time || !moment.Composed)
        return StayOrClose(QxStr::BadTime);
    // A moment earlier than the page's opening time is refused.
    if (*moment.Composed < PageOpenTime)
        return StayOrClose(QxStr::MomentPassed);
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Once));
    // A one-time event always carries a count of 1.
    event.SetPeriodValue(1);
    event.StartTime = *moment.Composed;
    event.NextTime = event.StartTime;
    return IDOK;
}

// Mirrors ApplyPeriodic and ApplyOnce without messages. No month-end question is asked, so months
// stay plain Month. A passed moment is not refused.
std::optional<CScheduleEvent> CTabEventFrequency::QuietTiming() const {
    CScheduleEvent event;
    if (!Periodic()) {
        const CMomentFields::CValue moment = Once.Read();
        if (!moment.Composed)
            return std::nullopt;
        event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Once));
        event.StartTime = *moment.Composed;
        return event;
    }
    const CMomentFields::CValue start = Start.Read();
    const auto unit = static_cast<PeriodUnit>(Item<QComboBox>(QxCtl::FreqUnit)->currentIndex() + 1);
    if (!start.Composed || !IsPeriodHeld(Value->GetValue(), unit))
        return std::nullopt;
    event.SetPeriodUnits(static_cast<std::int32_t>(unit));
    event.SetPeriodValue(static_cast<std::uint32_t>(Value->GetValue()));
    event.StartTime = *start.Composed;
    event.WeekendDisable = Item<QCheckBox>(QxCtl::FreqSkipWeekends)->isChecked();
    if (Item<QCheckBox>(QxCtl::FreqHasEnd)->isChecked()) {
        const CMomentFields::CValue end = End.Read();
        // An end earlier than the start is left out silently instead of being refused.
        if (end.Composed && *end.Composed >= event.StartTime)
            event.EndTime = *end.Composed;
    }
    return event;
}

void CTabEventFrequency::UpdatePreview() {
    auto* preview = Item<QListWidget>(QxCtl::FreqPreview);
    // Returns without drawing while the list or the number field is missing.
    if (preview == nullptr || Value == nullptr)
        return;
    preview->clear();
    const auto timing = QuietTiming();
    const std::vector<CPreviewRun> runs =
        timing ? PreviewRuns(*timing, kPreviewRuns) : std::vector<CPreviewRun>();
    if (runs.empty()) {
        preview->addItem(FrameworkResources().Text(QxStr::PreviewNoRun));
        return;
    }
    // Day names are read once for all rows.
    const std::vector<std::string> dayNames = FrameworkResources().Lines(QxStr::DayNames);
    for (const CPreviewRun& run : runs) {
        QString text =
            QString::fromStdString(FormatLocaleDateTime(run.Time, Intl, dayNames)).trimmed();
        QStringList tips;
        QString mark;
        auto markName = [](int index) {
            return FrameworkResources().Line(QxStr::PreviewMarks, static_cast<std::size_t>(index));
        };
        if (run.Change != CPreviewRun::ClockChange::None) {
            const QString intended = QString::fromStdString(
                FormatLocaleTime(run.IntendedHour, run.IntendedMinute, Intl));
            const auto shown = BreakLocalTime(run.Time);
            const QString actual = QString::fromStdString(
                FormatLocaleTime(shown ? shown->Hour : 0, shown ? shown->Minute : 0, Intl));
            QString tip;
            if (run.Change == CPreviewRun::ClockChange::Skipped) {
                tip = FrameworkResources().Text(QxStr::PreviewClockForward);
                // The first %s takes the intended time, and the second takes the time the run
                // actually shows.
                tip.replace(tip.indexOf("%s"), 2, intended);
                tip.replace(tip.indexOf("%s"), 2, actual);
                mark = markName(0);
            } else {
                // A clock turned back only needs the intended time.
                tip = FrameworkResources().Text(QxStr::PreviewClockBack);
                tip.replace(tip.indexOf("%s"), 2, intended);
                mark = markName(1);
            }
            tips << tip;
        }
        if (run.Weekend) {
            // No run that day: the weekend is the mark; the tip still tells the clock change.
            tips << FrameworkResources().Text(QxStr::PreviewWeekend);
            // The weekend mark replaces a clock mark, while the tooltip keeps both texts.
            mark = markName(2);
        }
        if (!mark.isEmpty())
            text += QStringLiteral("   \u25C6 ") + mark;
        auto* item = new QListWidgetItem(text, preview);
        item->setToolTip(tips.join(' '));
        if (run.Weekend)
            item->setForeground(preview->palette().color(QPalette::Disabled, QPalette::Text));
    }
}
