#pragma once

#include "framework/property_sheet.h"

class CNumberEdit;

// The options sheet's first page: the defaults every new event starts with (period value and
// unit, weekends, end, run-log choice) and how the document applies a changed event (the
// save option), all kept in the SchedulerDefaults settings.
class CTabGeneralOptions : public CPropertyPage {
public:
    CTabGeneralOptions();

    // Reads the six settings into the fields and controls, a missing or unusable value giving
    // its built-in default; false, changing nothing, when the section does not exist.
    bool Load();
    // Writes the controls' values, stopping at the first write that fails (false); true at
    // once when the page was never shown.
    bool Save();

    int SkipWeekends = 1;
    int ReportLog = 0;   // 0 always, 1 on failure only, 2 never: LogAction - 1
    int SaveOption = 0;  // 0 at once, 1 only on Save, 2 ask each time
    int EndTime = 0;     // 0 no end, 1 with an end
    int DefTimeUnit = 2; // list position: PeriodUnits - 1
    int DefTimeValue = 1;

protected:
    void OnInitDialog() override;

private:
    void Exchange(bool save);

    CNumberEdit* Value = nullptr;
};
