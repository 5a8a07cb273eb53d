#pragma once

#include "run_history.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QTreeWidget;

// The run log the engine writes for the schedule file at `schedulePath` (its LogFile, read
// as the engine reads it), beside which the history of the runs lies.
std::string ScheduleRunLogPath(const std::string& schedulePath);

// The last recorded run of the event `eventName` of that schedule; empty when none is.
std::optional<CRunRecord> LastRecordedRun(const std::string& schedulePath,
                                          const std::string& eventName);

// How a run went in a few words for the status bar: "2026-12-13 14:05:00, exit 3".
std::string RunSummary(const CRunRecord& record);

// Event > History: the recorded runs of one event, newest first, each with its start, result
// and duration; choosing one shows what it printed below the list.
class CRunHistoryDialog : public QDialog {
    Q_OBJECT
public:
    CRunHistoryDialog(const std::string& schedulePath, const std::string& eventName,
                      QWidget* parent = nullptr);

    QTreeWidget* Runs() const { return RunList; }
    QPlainTextEdit* Output() const { return OutputText; }
    // The runs shown, newest first.
    const std::vector<CRunRecord>& Records() const { return Shown; }

private:
    void ShowOutput(int row);

    std::string RunLog;
    std::vector<CRunRecord> Shown;
    QTreeWidget* RunList = nullptr;
    QPlainTextEdit* OutputText = nullptr;
};
