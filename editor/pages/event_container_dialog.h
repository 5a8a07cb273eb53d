#pragma once

#include "framework/property_sheet.h"
#include "pages/tab_event_frequency.h"
#include "pages/tab_main_event.h"
#include "pages/tab_scan_options.h"

#include <string>

// The sheet in which one event is created or edited: the main page, the scan options and
// the frequency. OK applies the pages in that order, each of which may keep the sheet open
// for a correction or close it as cancelled; a new event's name must be free in the
// schedule. The event is the caller's and must outlive the sheet; the sheet changes it only
// on OK.
class CEventContainerDialog : public CPropertySheet {
    Q_OBJECT
public:
    static constexpr int kScanTab = 1;

    CEventContainerDialog(unsigned captionId, QWidget* parent, CScheduleEvent& event);
    CEventContainerDialog(const QString& caption, QWidget* parent, CScheduleEvent& event);

    // The file whose names a new event's name is checked against: the file the document
    // edits (by default the application's working copy).
    void SetNamesFile(const std::string& path) { NamesFile = path; }

    // Runs the sheet: IDOK or IDCANCEL.
    int DoModal();

    // The name check of a new event: IDOK, IDRETRY or IDCANCEL.
    int CheckNameFree(const CScheduleEvent& event);

    CTabMainEvent& MainPage() { return Main; }
    CTabScanOptions& ScanPage() { return Scan; }
    CTabEventFrequency& FrequencyPage() { return Frequency; }
    bool IsNewEvent() const { return NewEvent; }

protected:
    void OnOK() override;
    // Accepting the sheet by any way (the OK button, the Enter key) is its OK command.
    void accept() override { OnOK(); }
    bool OnTabChanging(int index) override;

private:
    void Build(CScheduleEvent& event);

    CTabMainEvent Main;
    CTabScanOptions Scan{CTabScanOptions::kEventSheet};
    CTabEventFrequency Frequency;
    CScheduleEvent* Event = nullptr;
    int AcceptedTab = 0;
    bool NewEvent = true;
    std::string NamesFile;
};

// What the view's New and Edit open: the event sheet on `event` under `caption`, over the
// active window. True when it ended with OK.
bool OpenEventSheet(CScheduleEvent& event, const QString& caption);
