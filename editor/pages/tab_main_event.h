#pragma once

#include "framework/property_sheet.h"
#include "schedule_event.h"

#include <string>
#include <vector>

// The main page of the event sheet: name, description, type, what the event runs or whom it
// tells, window type and logging. The type chooses which group of fields it shows: the
// program group for a program event, the message group for a network message.
class CTabMainEvent : public CPropertyPage {
public:
    static constexpr int kMaxDescription = 256;

    CTabMainEvent();

    // An event with a name is an existing one: its fields are loaded. Without an event, or
    // with an unnamed one, the page starts as a new event's.
    void SetEvent(const CScheduleEvent* event);
    // Writes the page into the event: IDOK, IDRETRY (stay for a correction) or IDCANCEL
    // (close the sheet as cancelled), after asking what the input needs. A page never shown
    // writes nothing.
    int ApplyToEvent(CScheduleEvent& event);

    bool IsNewEvent() const { return NewEvent; }
    // The type index last read from the list: 0 scan, 1 program, 2 message.
    int TypeIndex() const { return Type; }

protected:
    void OnInitDialog() override;

private:
    void Exchange(bool save);
    void ShowGroups();
    void OnTypeChange();
    void OnProgramChoice(int index);
    void OnBrowse();
    bool ReceiverListed(const std::string& receiver) const;

    bool NewEvent = true;
    std::string Name;
    std::string Description;
    int Enabled = 1;
    int LogChoice = 0;
    int Type = 0;
    int WindowIndex = 0;
    std::string ProgramDescription;
    std::string Command;
    std::string StartDirectory;
    std::string MessageText;
    std::string Receiver;
    std::vector<std::string> Commands;         // one per item of the program list
    std::vector<std::string> StartDirectories; // the same; " " for none
};
