#pragma once

#include "drive_map.h"
#include "framework/property_sheet.h"
#include "scan_command_line.h"
#include "schedule_event.h"

#include <string>

// The scan options page: the drives a scan covers and the scanner's options. In the event
// sheet it reads a scan event's scanner switches into its controls and, when the sheet is
// accepted, builds them anew into the event's CmdParams. In the options sheet it edits the
// ScanDefaults settings that new scan events start from.
class CTabScanOptions : public CPropertyPage {
public:
    // The sheet the page serves.
    static constexpr int kOptionsSheet = 0;
    static constexpr int kEventSheet = 1;

    explicit CTabScanOptions(int sheetMode = kOptionsSheet);

    // Event sheet: an existing scan event's switches are read into the page; for any other
    // event (a new one, another type) the page starts from the ScanDefaults and is disabled.
    void SetEvent(int sheetMode, const CScheduleEvent* event);
    // Builds the scanner switches into `event.CmdParams`, after asking what the input needs:
    // IDOK, IDRETRY (stay for a correction) or IDCANCEL (close the sheet as cancelled).
    int BuildCommandLine(CScheduleEvent& event);
    // Fills the options from a stored command line.
    void ParseCommandLine(const std::string& text);
    // Reads the ScanDefaults into the options (and the controls, when made). False when the
    // settings have no ScanDefaults.
    bool ReadScanDefaults();
    // Options sheet: writes the options to ScanDefaults. False at the first write that fails;
    // true without a write when the page was never shown.
    bool Save();

    // The path of the schedule file: the drives offered are those of the machine that holds it.
    void SetSchedulePath(const std::string& path) { SchedulePath = path; }

    int SheetMode() const { return Mode; }
    bool UsesDefaults() const { return UseDefaults; }
    bool PageEnabled() const { return Enabled; }
    // The options as last read from the controls or set.
    const CScanOptions& Options() const { return Values; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void Exchange(bool save);
    void FillDriveList();
    void SelectDrives(const std::string& drives);
    void SelectDrivesOfType(DriveType type);
    std::string SelectedDrives() const;
    void FollowChecks();
    void ShowReportLocation();
    void BrowseReport();
    // The letter of a drive token "[-c-]"; 0 for anything else.
    static char LetterOf(const QString& token);

    int Mode;
    bool UseDefaults = true;
    bool Enabled = true;
    CScanOptions Values;
    std::string ReportStartDirectory; // event sheet: where the report browse starts
    std::string SchedulePath;
};
