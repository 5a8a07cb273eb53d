#pragma once

#include "schedule_event.h"
#include "time_value.h"

#include <memory>
#include <string>
#include <utility>

class CProfileFile;
class CResourceLibrary;

// Result texts of the run log in the resource library; each a format whose one argument
// (%s) is the event's name.
inline constexpr unsigned kRunLogSucceededText = 55001;
inline constexpr unsigned kRunLogFailedText = 55002;

// Where run-log lines go and what they say: the schedule file whose SchedulerSetup/LogFile
// names the log, the log used when it names none, and the library with the result texts.
struct CRunLogTarget {
    std::string ScheduleFilePath;
    std::string DefaultLogPath;
    const CResourceLibrary* Texts = nullptr;
};

// The run log as the minute passes write it. Its path is looked up in the schedule file once
// per pass, on the pass's first line, however many lines the pass writes: a pass is one
// moment of the schedule, and reading the whole file again for each line would cost a pass
// of many due events dearly.
class CRunLog {
public:
    explicit CRunLog(CRunLogTarget target);
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // A new pass begins: its first line looks the path up again and walks anew to the log's
    // directory.
    void StartPass();

    // Records the result of one event action as the event's LogAction asks: ALWAYS writes a
    // line, FAIL_ONLY only for a failure, NEVER (and no setting) nothing.
    void LogResult(const CScheduleEvent& event, bool result);

    // Appends one line for the event and result, at the current time: the time field, the
    // result text with the event's name, a line end. The file is opened and closed for this
    // one line, so others may open or delete the log between lines (the directories on the
    // way to it are walked once per pass). A log that cannot be opened safely loses the line
    // silently; the result tells only the caller's tests whether it was written.
    bool WriteLine(const CScheduleEvent& event, bool result);

    // The path of this pass's lines (see RunLogPath), looked up on its first use in a pass.
    const std::string& Path();

private:
    CRunLogTarget Target;
    std::unique_ptr<CProfileFile> Schedule;
    std::string PassPath;
    bool PathKnown = false;
    // The directory of this pass's log and the log's name in it; -1 when it cannot be used.
    int DirectoryFd = -1;
    bool DirectoryTried = false;
    std::string FileName;
};

// The line WriteLine writes at `time`, with its line end: "%d-%b-%Y %H:%M:%S" in local
// time with English month abbreviations whatever the locale, left-justified in 20 columns and
// a blank, then `resultFormat` with its %s replaced by `name`.
std::string FormatRunLogLine(TimeValue time, const std::string& resultFormat,
                             const std::string& name);

// The run-log path: LogFile of the schedule file's SchedulerSetup (the default path when it
// has none), with %NAME% variables expanded, each cut to 259 characters.
std::string RunLogPath(const CRunLogTarget& target);

// Appends `line` to the file at `path`, creating it with mode 0644. The last component is
// never followed as a symbolic link, and anything but a regular file with a single name (a
// planted hard link, a device, a pipe) is refused, so a root engine cannot be made to write
// into another file. False when nothing was written.
bool AppendRunLogText(const std::string& path, const std::string& line);
