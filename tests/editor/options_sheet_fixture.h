#pragma once

// The options sheet opened for real in a test's own world: `drive` works on the open sheet
// (its pages, buttons and the dialogs they open) and closes it; what the sheet returned and
// the message boxes shown are kept.

#include "editor_fixture.h"
#include "options_container_dialog.h"

#include "framework/modal.h"

#include <QTabWidget>

#include <functional>
#include <memory>

class OptionsSheetTest : public testing::Test {
protected:
    // Opens the sheet; `drive` gets it open, and may queue answers for the boxes and dialogs
    // to come in `Answers`. A sheet `drive` leaves open is cancelled.
    int Run(const std::function<void(COptionsContainerDialog&)>& drive) {
        Sheet = std::make_unique<COptionsContainerDialog>("Scheduler Options");
        Answers.Dialogs.push_front([this, drive](QDialog&) { drive(*Sheet); });
        return Sheet->DoModal();
    }

    // Shows `page` as a click on its tab does.
    static void ShowPage(COptionsContainerDialog& sheet, const CPropertyPage& page) {
        for (int i = 0; i < sheet.Tabs()->count(); ++i)
            if (sheet.Tabs()->tabText(i) == page.Title())
                sheet.Tabs()->setCurrentIndex(i);
    }

    CEditorWorld World;
    CModalAnswers Answers;
    std::unique_ptr<COptionsContainerDialog> Sheet;
};
