#pragma once

#include "controls/moment_fields.h"
#include "framework/dialog.h"
#include "schedule_event.h"

#include <functional>
#include <optional>
#include <string>

// The Paste dialog: the name and start of the event about to be pasted. It opens with the
// copied event's name and start, in the date and time boxes of the frequency page; OK checks
// the name (given, free in the working copy), the date and the time, read as the frequency
// page reads them, and that the start does not lie after the event's end.
class CPasteDialog : public CDialog {
    Q_OBJECT
public:
    // `isNameFree` asks the working copy; nothing when it cannot be opened.
    using NameCheck = std::function<std::optional<bool>(const std::string& name)>;
    CPasteDialog(const CScheduleEvent& event, NameCheck isNameFree, QWidget* parent = nullptr);

    // The event with the name and start the user gave (valid after IDOK).
    const CScheduleEvent& Event() const { return Pasted; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    // IDOK to go on, IDRETRY to stay in the dialog, IDCANCEL to close it cancelled.
    int AskAfter(unsigned stringId);

    CScheduleEvent Pasted;
    NameCheck IsNameFree;
    CMomentFields Start;
};
