/*
 * Shows and stores the defaults new events start with, plus the log and save options, in the
 * SchedulerDefaults settings. OnInitDialog sets built-in values. Load then replaces them through
 * CFrequencyDefaults::Read, so this page and the frequency page clamp the timing values alike.
 * Exchange copies the fields to the controls or back, and Save writes them key by key.
 */
#include "pages/tab_general_options.h"

#include "controls/number_edit.h"
#include "pages/tab_event_frequency.h"

#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

#include "qx_sch32.h"

#include <QComboBox>

#include <string>

namespace {
constexpr char kSchedulerDefaults[] = "SchedulerDefaults";
} // namespace

CTabGeneralOptions::CTabGeneralOptions()
    : CPropertyPage(QxRes::GeneralOptionsPage, QxHelp::Options) {}

void CTabGeneralOptions::OnInitDialog() {
    QWidget& page = *Window();
    auto* units = Item<QComboBox>(QxCtl::GenUnit);
    units->clear();
    for (const std::string& line : FrameworkResources().Lines(QxStr::PeriodUnitNames))
        units->addItem(QString::fromStdString(line));
    Value = ReplaceControlWith(page, QxCtl::GenValue, new CNumberEdit(&page));

    // The built-in values stand when the section is missing, since Load then changes nothing. The
    // Exchange below shows them either way.
    SkipWeekends = 1;
    ReportLog = 0;
    SaveOption = 2;
    EndTime = 0;
    DefTimeUnit = 2;
    DefTimeValue = 1;
    Load();
    Exchange(false);
}

bool CTabGeneralOptions::Load() {
    if (Scheduler_SectionPresent(kSchedulerDefaults) == 0)
        return false;
    // The period, weekends and end as the frequency page gives them to a new event.
    const CFrequencyDefaults timing = CFrequencyDefaults::Read();
    SkipWeekends = timing.SkipWeekends ? 1 : 0;
    DefTimeValue = timing.Value;
    DefTimeUnit = timing.UnitIndex;
    EndTime = timing.HasEnd ? 1 : 0;
    const unsigned log = Scheduler_ReadINIVal(kSchedulerDefaults, "ReportLog");
    // Log choices above 2 fall back to 0.
    ReportLog = log <= 2 ? static_cast<int>(log) : 0;
    // The option as the document reads it: anything above 2 asks each time.
    SaveOption = Scheduler_ReadSaveOption();
    // The controls are refreshed only once the page exists.
    if (WasCreated())
        Exchange(false);
    return true;
}

void CTabGeneralOptions::Exchange(bool save) {
    QWidget& page = *Window();
    ExchangeCheck(page, QxCtl::GenSkipWeekends, SkipWeekends, save);
    ExchangeRadio(page, QxCtl::GenLogAlways, ReportLog, save);
    ExchangeRadio(page, QxCtl::GenSaveAtOnce, SaveOption, save);
    ExchangeRadio(page, QxCtl::GenNoEnd, EndTime, save);
    ExchangeListIndex(page, QxCtl::GenUnit, DefTimeUnit, save);
    if (save)
        DefTimeValue = Value->GetValue();
    else
        Value->SetValue(DefTimeValue);
}

bool CTabGeneralOptions::Save() {
    if (!WasCreated())
        return true;
    Exchange(true);
    // An emptied field stores the least period rather than a 0 that reads back as 1 anyway.
    const std::string value = std::to_string(DefTimeValue < 1 ? 1 : DefTimeValue);
    // The && chain stops at the first failed write, so later keys keep their stored values.
    // Weekends are written as text.
    return Scheduler_WriteINIString(kSchedulerDefaults, "SkipWeekends",
                                    SkipWeekends != 0 ? "true" : "false") != 0 &&
           Scheduler_WriteINIString(kSchedulerDefaults, "DefTimeValue", value.c_str()) != 0 &&
           Scheduler_WriteINIVal(kSchedulerDefaults, "DefTimeUnit", DefTimeUnit) != 0 &&
           Scheduler_WriteINIVal(kSchedulerDefaults, "EndTime", EndTime) != 0 &&
           Scheduler_WriteINIVal(kSchedulerDefaults, "ReportLog", ReportLog) != 0 &&
           Scheduler_WriteINIVal(kSchedulerDefaults, "SaveOption", SaveOption) != 0;
}
