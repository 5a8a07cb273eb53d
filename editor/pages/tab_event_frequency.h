#pragma once

#include "controls/moment_fields.h"
#include "framework/property_sheet.h"
#include "locale_date_time.h"
#include "schedule_event.h"

#include <optional>

class CNumberEdit;
class QComboBox;

// The defaults for new events of the SchedulerDefaults settings: period value and unit,
// weekends, end. The built-in ones stand where the section or a key is missing.
struct CFrequencyDefaults {
    int Value = 1;
    int UnitIndex = 2; // days
    bool SkipWeekends = true;
    bool HasEnd = false;

    static CFrequencyDefaults Read();
};

// The frequency page of the event sheet: once at a date and time, or periodically from a
// start every N minutes, hours, days, weeks or months, up to an optional end, optionally
// skipping weekends; and under the fields the event's next runs as the engine will time them.
class CTabEventFrequency : public CPropertyPage {
public:
    static constexpr int kPreviewRuns = 5;

    CTabEventFrequency();

    // An event with a name is an existing one: its timing is loaded when the page is made.
    void SetEvent(const CScheduleEvent& event);
    // Writes the timing into the event: IDOK, IDRETRY (stay on the page for a correction) or
    // IDCANCEL (close the sheet as cancelled), after asking what the user's input needs.
    int ApplyToEvent(CScheduleEvent& event);

    bool IsNewEvent() const { return NewEvent; }
    // The moment the page was made; "now" for every check of the input.
    TimeValue OpenTime() const { return PageOpenTime; }

protected:
    void OnInitDialog() override;

private:
    void SetMode(bool periodic);
    void FollowEndBox();
    bool Periodic() const;
    // The timing the fields give, without asking anything; empty when they cannot be read.
    std::optional<CScheduleEvent> QuietTiming() const;
    void UpdatePreview();
    int ApplyPeriodic(CScheduleEvent& event);
    int ApplyOnce(CScheduleEvent& event);

    bool NewEvent = true;
    CScheduleEvent Loaded; // the timing fields SetEvent copied
    CIntlSettings Intl;
    TimeValue PageOpenTime = 0;
    CMomentFields Once;
    CMomentFields Start;
    CMomentFields End;
    CNumberEdit* Value = nullptr;
};
