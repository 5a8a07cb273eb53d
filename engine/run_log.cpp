#include "run_log.h"

#include "clock.h"
#include "companion_files.h"
#include "environment_strings.h"
#include "local_time.h"
#include "profile_file.h"
#include "resource_library.h"
#include "terminal_text.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Texts of the resource library are held in a buffer of 100 characters.
constexpr int kResultTextBuffer = 100;
constexpr std::size_t kPathBuffer = 260;

// Puts `name` where the format says %s; %% is a percent sign, and any other % stays as
// written. The format comes from a library, so it is never handed to printf.
std::string FormatWithName(const std::string& format, const std::string& name) {
    std::string text;
    bool nameUsed = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !nameUsed) {
                text += name;
                nameUsed = true;
                ++i;
                continue;
            }
        }
        text.push_back(format[i]);
    }
    return text;
}

} // namespace

std::string FormatRunLogLine(TimeValue time, const std::string& resultFormat,
                             const std::string& name) {
    const std::optional<CLocalFields> local = BreakLocalTime(time);
    const CLocalFields fields = local.value_or(CLocalFields{});
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d %02d:%02d:%02d", fields.Day,
                  kMonths[fields.Month >= 1 && fields.Month <= 12 ? fields.Month - 1 : 0],
                  fields.Year, fields.Hour, fields.Minute, fields.Second);
    char field[96];
    std::snprintf(field, sizeof field, "%-20s ", stamp);
    // The name comes from the schedule file: a line break in it would split one record into
    // two, and an escape sequence would reach the terminal of whoever follows the log.
    return std::string(field) + FormatWithName(resultFormat, ShownText(name)) + "\n";
}

std::string RunLogPath(const CRunLogTarget& target) {
    return CRunLog(target).Path();
}

namespace {

// Writes the line to the opened log and closes it. One write call per line, so lines of
// concurrent writers do not interleave.
bool WriteAndClose(int fd, const std::string& line) {
    const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size());
}

} // namespace

bool AppendRunLogText(const std::string& path, const std::string& line) {
    if (path.empty())
        return false;
    // Neither the file nor a directory on its way is reached through a link that another
    // user could have planted; a planted pipe or device is refused without blocking.
    std::string why;
    const int fd =
        OpenForAppendWithoutPlantedLinks(path, static_cast<int>(NewScheduleFileMode()), why);
    return fd >= 0 && WriteAndClose(fd, line);
}

CRunLog::CRunLog(CRunLogTarget target)
    : Target(std::move(target)), Schedule(std::make_unique<CProfileFile>(Target.ScheduleFilePath)) {
}

CRunLog::~CRunLog() {
    StartPass();
}

void CRunLog::StartPass() {
    if (DirectoryFd >= 0)
        close(DirectoryFd);
    DirectoryFd = -1;
    DirectoryTried = false;
    PathKnown = false;
}

const std::string& CRunLog::Path() {
    if (!PathKnown) {
        // The schedule file is parsed again only when it is not the version read last time.
        const std::string value =
            Schedule->ReadString("SchedulerSetup", "LogFile", Target.DefaultLogPath, kPathBuffer);
        PassPath = ExpandEnvironmentStrings(value, kPathBuffer);
        PathKnown = true;
    }
    return PassPath;
}

bool CRunLog::WriteLine(const CScheduleEvent& event, bool result) {
    const TimeValue now = CurrentTime();
    const std::string format =
        Target.Texts ? Target.Texts->LoadString(result ? kRunLogSucceededText : kRunLogFailedText,
                                                kResultTextBuffer)
                     : std::string();
    if (!DirectoryTried) {
        // The way to the log's directory is walked once per pass, as AppendRunLogText walks
        // it; each line then opens and closes the log itself in that directory.
        std::string why;
        DirectoryFd = Path().empty() ? -1 : OpenParentWithoutPlantedLinks(PassPath, FileName, why);
        DirectoryTried = true;
    }
    if (DirectoryFd < 0)
        return false;
    std::string why;
    const int fd = OpenForAppendIn(DirectoryFd, FileName, static_cast<int>(NewScheduleFileMode()),
                                   PassPath, why);
    return fd >= 0 && WriteAndClose(fd, FormatRunLogLine(now, format, event.Name));
}

void CRunLog::LogResult(const CScheduleEvent& event, bool result) {
    switch (event.LogAction) {
    case LogAction::Always:
        WriteLine(event, result);
        break;
    case LogAction::FailOnly:
        if (!result)
            WriteLine(event, result);
        break;
    default:
        break;
    }
}
