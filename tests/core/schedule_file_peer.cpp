// The other program of the schedule file tests: a second real process that takes the
// schedule file, or writes it, while the test watches from its own process.
//
//   schedule_file_peer hold <file> <milliseconds>
//       Opens the file (taking it LOCKED), prints "locked", keeps it for the given time and
//       releases it.
//   schedule_file_peer write <file> <events>
//       Writes generation after generation of <events> events, each generation in one
//       CScheduleFile object, until it is killed. Every value of an event of a generation
//       names the generation, and each generation replaces the marker event of the one
//       before, so that any complete version of the file holds one generation only.
//   schedule_file_peer keys <file> <prefix> <count>
//       Writes <count> new keys, each in its own profile operation.
//   schedule_file_peer stop <file>
//       Opens the file (taking it LOCKED), takes the lock of its rewrites as a writer does
//       half-way through one, prints "locked" and stops itself (SIGSTOP): a holder that is
//       stuck, until it is killed.

#include "companion_files.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

CScheduleEvent Generation(long generation, int index) {
    const std::string tag = "g" + std::to_string(generation) + "-" + std::to_string(index);
    CScheduleEvent e;
    e.SetStartTime("05-06-1996 23:00");
    e.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Hour));
    e.SetPeriodValue(static_cast<std::uint32_t>(generation % 1000 + 1));
    e.EventType = EventType::Spawn;
    e.Description = "description " + tag;
    e.StartDirectory = "/dir/" + tag;
    e.CmdLine = "/bin/" + tag;
    e.CmdParams = "--params " + tag;
    e.ProgDescription = "program " + tag;
    e.UserToNotify = "user-" + tag;
    e.WindowType = WindowType::Hidden;
    e.LogAction = LogAction::FailOnly;
    return e;
}

int Hold(const std::string& file, unsigned milliseconds) {
    CScheduleFile schedule;
    schedule.Open(file);
    std::printf("locked\n");
    std::fflush(stdout);
    WaitMilliseconds(milliseconds);
    return 0;
}

int Write(const std::string& file, int events) {
    for (long generation = 1;; ++generation) {
        const long tag = static_cast<long>(getpid()) * 1000000L + generation;
        // A writer killed while holding the file leaves it LOCKED; release it as a side
        // that gave up would, instead of waiting ten seconds.
        WriteProfileString("SchedulerSetup", "FileStatus", kChangesSeen, file);
        CScheduleFile editor(file);
        std::vector<std::string> names;
        editor.ListEventNames(names);
        for (const std::string& name : names)
            if (name.rfind("marker", 0) == 0)
                editor.DeleteEvent(name);
        for (int i = 0; i < events; ++i)
            editor.WriteEvent("e" + std::to_string(i), Generation(tag, i));
        editor.WriteEvent("marker" + std::to_string(tag), Generation(tag, -1));
    }
}

int Keys(const std::string& file, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i)
        if (!WriteProfileString("Keys", prefix + std::to_string(i), std::to_string(i), file))
            return 1;
    return 0;
}

int Stop(const std::string& file) {
    CScheduleFile schedule;
    schedule.Open(file);
    const CFileDirectory directory(file);
    CCompanionLock rewrites;
    std::string error;
    if (!schedule.GotLock() || !rewrites.Lock(directory, error))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    ::raise(SIGSTOP);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 4)
        return Hold(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
    if (mode == "write" && argc == 4)
        return Write(argv[2], std::atoi(argv[3]));
    if (mode == "stop" && argc == 3)
        return Stop(argv[2]);
    if (mode == "keys" && argc == 5)
        return Keys(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: schedule_file_peer hold|write|keys|stop <file> ...\n");
    return 2;
}
