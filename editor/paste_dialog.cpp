/*
 * Asks for the name and start of an event about to be pasted, and OnOK validates them into Pasted.
 * Checks run in this order: name given, name free, date, time, start after end. Each refused check
 * either returns to the dialog or closes it cancelled.
 */
#include "paste_dialog.h"

#include "framework/data_exchange.h"
#include "framework/modal.h"
#include "resource_ids.h"

#include <QLineEdit>

CPasteDialog::CPasteDialog(const CScheduleEvent& event, NameCheck isNameFree, QWidget* parent)
    : CDialog(QxRes::PasteDialog, parent), Pasted(event), IsNameFree(std::move(isNameFree)) {}

void CPasteDialog::OnInitDialog() {
    std::string name = Pasted.Name;
    ExchangeText(*this, QxCtl::PasteName, name, false);
    // The fields first show the current moment. A nonzero stored start then replaces it.
    Start.Attach(*this, QxCtl::PasteDate, QxCtl::PasteTime, QxCtl::PasteAmPm, ReadIntlSettings());
    Start.ShowNow();
    if (Pasted.StartTime != 0)
        Start.Show(Pasted.StartTime);
}

int CPasteDialog::AskAfter(unsigned stringId) {
    // OK maps to IDRETRY (stay) and anything else to IDCANCEL.
    return ShowMessage(stringId, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK ? IDRETRY : IDCANCEL;
}

void CPasteDialog::OnOK() {
    std::string name;
    ExchangeText(*this, QxCtl::PasteName, name, true);
    auto focus = [this](unsigned id) {
        if (auto* edit = Item<QLineEdit>(id)) {
            edit->setFocus();
            edit->selectAll();
        }
    };

    if (name.empty()) {
        ShowMessage(QxStr::NeedName, MB_OK | MB_ICONEXCLAMATION);
        focus(QxCtl::PasteName);
        return;
    }
    // No answer means the working copy could not be opened, and the dialog closes cancelled. False
    // refuses the name.
    const std::optional<bool> free = IsNameFree(name);
    if (!free) {
        ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return;
    }
    // Each failed check: OK returns to the dialog, Cancel closes it cancelled.
    auto refuse = [&](unsigned stringId, unsigned control) {
        if (AskAfter(stringId) == IDCANCEL)
            EndDialog(IDCANCEL);
        else
            focus(control);
    };
    if (!*free)
        return refuse(QxStr::NameTaken, QxCtl::PasteName);
    const CMomentFields::CValue start = Start.Read();
    if (!start.Date)
        return refuse(QxStr::BadDate, QxCtl::PasteDate);
    // A missing composed moment is reported as a bad time.
    if (!start.Time || !start.Composed)
        return refuse(QxStr::BadTime, QxCtl::PasteTime);
    // The name is set before the end check, so OK there pastes the new name with the old start.
    Pasted.Name = name;
    // Applies only when the event has a nonzero end that comes before the new start.
    if (Pasted.EndTime != 0 && *start.Composed > Pasted.EndTime) {
        // OK pastes the event with the start and end it had; Cancel returns to the dialog.
        if (ShowMessage(QxStr::PasteAfterEnd, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK)
            EndDialog(IDOK);
        else
            focus(QxCtl::PasteDate);
        return;
    }
    Pasted.StartTime = *start.Composed;
    // NextTime is reset to the new start.
    Pasted.NextTime = Pasted.StartTime;
    EndDialog(IDOK);
}
