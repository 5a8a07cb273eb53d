/*
 * Runs the event sheet over one caller's event. Building it wires the main, scan and frequency
 * pages to the event and notes whether the event is new. OK applies the pages in turn and stops at
 * the first one that asks to stay open or to cancel. A new event's name is then checked against
 * the names file, which defaults to the application's working copy.
 */
#include "pages/event_container_dialog.h"

#include "framework/modal.h"
#include "framework/resource_source.h"
#include "framework/wait_cursor.h"
#include "resource_ids.h"

#include "schedule_app.h"
#include "schedule_file.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>

CEventContainerDialog::CEventContainerDialog(unsigned captionId, QWidget* parent,
                                             CScheduleEvent& event)
    : CEventContainerDialog(FrameworkResources().Text(captionId), parent, event) {}

CEventContainerDialog::CEventContainerDialog(const QString& caption, QWidget* parent,
                                             CScheduleEvent& event)
    : CPropertySheet(caption, parent) {
    Build(event);
}

void CEventContainerDialog::Build(CScheduleEvent& event) {
    Main.SetEvent(&event);
    Scan.SetEvent(CTabScanOptions::kEventSheet, &event);
    Frequency.SetEvent(event);
    AddPage(Main);
    AddPage(Scan);
    AddPage(Frequency);
    Event = &event;
    AcceptedTab = 0;
    // Only an event with an empty name counts as new, and only then does OnOK check that its name
    // is free.
    NewEvent = event.Name.empty();
    if (const CScheduleApp* app = CScheduleApp::Instance())
        NamesFile = app->WorkingCopyPath;
}

int CEventContainerDialog::DoModal() {
    SetButtonTexts(FrameworkResources().Lines(QxStr::SheetButtons));
    // The sheet applies its pages only on OK: it has no Apply button.
    if (QPushButton* apply = Buttons()->button(QDialogButtonBox::Apply))
        apply->hide();
    // Any other result, such as closing the window, is reported as IDCANCEL.
    return CPropertySheet::DoModal() == IDOK ? IDOK : IDCANCEL;
}

bool CEventContainerDialog::OnTabChanging(int index) {
    // The scan options belong to scan events only.
    if (index == kScanTab && Main.TypeIndex() != 0) {
        QApplication::beep();
        return false;
    }
    AcceptedTab = index;
    return true;
}

void CEventContainerDialog::OnOK() {
    int result = IDOK;
    {
        const CWaitCursor wait;
        result = Main.ApplyToEvent(*Event);
        if (result == IDOK)
            result = Frequency.ApplyToEvent(*Event);
        // Only events of type Norrik get their command line built from the scan page.
        if (result == IDOK && Event->EventType == EventType::Norrik)
            result = Scan.BuildCommandLine(*Event);
        if (result == IDOK && NewEvent)
            result = CheckNameFree(*Event);
    }
    // IDRETRY keeps the sheet open for a correction, while IDOK or IDCANCEL closes it with that
    // result.
    if (result != IDRETRY)
        done(result);
}

int CEventContainerDialog::CheckNameFree(const CScheduleEvent& event) {
    CScheduleFile file(NamesFile);
    if (!file.IsOpen) {
        ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
        return IDCANCEL;
    }
    if (file.IsNameFree(event.Name))
        return IDOK;
    // OK on the name-taken message keeps the sheet open so the name can be changed; Cancel closes
    // the sheet as cancelled.
    return ShowMessage(QxStr::NameTaken, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK ? IDRETRY
                                                                                   : IDCANCEL;
}

bool OpenEventSheet(CScheduleEvent& event, const QString& caption) {
    CEventContainerDialog sheet(caption, QApplication::activeWindow(), event);
    return sheet.DoModal() == IDOK;
}
