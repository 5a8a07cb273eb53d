#pragma once

#include "framework/property_sheet.h"
#include "pages/tab_general_options.h"
#include "pages/tab_scan_options.h"
#include "pages/tab_spawn_options.h"

// The options sheet: the defaults the editor gives new events and how it saves changes
// (general page), the scanner's defaults (scan page), and the program and message lists the
// event sheet offers (spawn page).
// OK saves the pages in order; when a write fails the user may try again or give up,
// keeping what was written before the failure.
class COptionsContainerDialog : public CPropertySheet {
    Q_OBJECT
public:
    // The sheet with its pages; while it exists help opens the options topic.
    explicit COptionsContainerDialog(const QString& caption, QWidget* parent = nullptr);

    CTabGeneralOptions General;
    CTabScanOptions Scan{CTabScanOptions::kOptionsSheet};
    CTabSpawnOptions Spawn;

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnHelp() override;

private:
    bool SavePages();
};
