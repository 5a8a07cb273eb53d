// Two processes on one schedule file, for a given time: an editor process saving change
// after change, and an engine process making the engine's minute pass back to back.
//
//   qx_schedule_soak <directory> <seconds> apply|save none|editor|engine
//
// apply: each change is applied to the schedule file at once, as the editor does with save
// option 0; save: each change goes to a working copy, which is then copied over the
// schedule file, as the editor's Save does. The third word names the side that is killed
// (SIGKILL) at random moments and started again.
//
// Change n adds event "c<n>" and removes "c<n-20>", so every complete version of the file
// holds a run of consecutive events ending at the last change written. A change counts as
// confirmed once its save returned success. After every pass the engine's event list must
// be one complete version (no torn or half-written event) that includes every change
// confirmed before the pass began, and no pass may fail. Exits 0 when all held, else 1
// with the first violation on standard error.

#include "auto_reset_event.h"
#include "clock.h"
#include "dispatch_loop.h"
#include "schedule_file.h"
#include "schedule_time.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr long kWindow = 20;

struct CShared {
    std::atomic<long> Confirmed{0};
    std::atomic<long> Passes{0};
    std::atomic<bool> EditorDone{false};
    std::atomic<bool> EngineDone{false}; // set once the editor has ended
    std::atomic<bool> Failed{false};
    char Violation[512] = {};
};

CShared* gShared = nullptr;

void Fail(const std::string& text) {
    if (!gShared->Failed.exchange(true))
        std::snprintf(gShared->Violation, sizeof gShared->Violation, "%s", text.c_str());
}

CScheduleEvent Change(long n) {
    CScheduleEvent e;
    e.SetStartTime(FormatScheduleTime(CurrentTime() + 86400));
    e.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Day));
    e.SetPeriodValue(1u);
    e.EventType = EventType::Spawn;
    e.CmdLine = "/bin/true";
    e.CmdParams = std::to_string(n);
    e.Description = "change " + std::to_string(n);
    return e;
}

// The number of an event name "c<n>", or 0.
long NumberOf(const std::string& name) {
    return name.size() > 1 && name[0] == 'c' ? std::atol(name.c_str() + 1) : 0;
}

// The last change a file holds (what a restarted editor goes on from).
long LastChangeIn(const std::string& path) {
    CScheduleFile file(path);
    std::vector<std::string> names;
    file.ListEventNames(names);
    long last = 0;
    for (const std::string& name : names)
        last = std::max(last, NumberOf(name));
    return last;
}

// One change in an open file: add c<n>, drop c<n-20>.
bool ApplyTo(CScheduleFile& file, long n) {
    if (!file.WriteEvent("c" + std::to_string(n), Change(n)))
        return false;
    if (n > kWindow)
        file.DeleteEvent("c" + std::to_string(n - kWindow));
    return true;
}

// The editor's single-change apply: the change goes into the schedule file, released
// with CHANGES_MADE.
bool ApplyChange(const std::string& schedule, long n) {
    CScheduleFile file(schedule);
    return file.Reopen() && ApplyTo(file, n) && file.Close();
}

// The editor's Save: the change goes into the working copy, which is then copied over the
// schedule file while that is held.
bool SaveChange(const std::string& schedule, const std::string& work, long n) {
    {
        CScheduleFile copy(work);
        if (!copy.Reopen() || !ApplyTo(copy, n) || !copy.MarkChangesMade() || !copy.Close())
            return false;
    }
    CScheduleFile file(schedule);
    std::string error;
    return file.GotLock() && file.ReplaceWithCopy(work, error);
}

[[noreturn]] void RunEditor(const std::string& schedule, const std::string& work, bool save) {
    long n = std::max(LastChangeIn(save ? work : schedule), gShared->Confirmed.load()) + 1;
    while (!gShared->EditorDone.load()) {
        if (save ? SaveChange(schedule, work, n) : ApplyChange(schedule, n)) {
            gShared->Confirmed.store(n);
            ++n;
        }
    }
    ::_exit(0);
}

// Checks one pass's event list: one complete version, holding every change confirmed
// before the pass began.
void CheckList(const std::vector<CScheduleEvent>& events, long confirmedBefore) {
    std::set<long> numbers;
    for (const CScheduleEvent& e : events) {
        const long n = NumberOf(e.Name);
        if (n == 0 || e.CmdParams != std::to_string(n) ||
            e.Description != "change " + std::to_string(n)) {
            Fail("a torn or mixed event: " + e.Name + " with " + e.CmdParams);
            return;
        }
        numbers.insert(n);
    }
    const long last = numbers.empty() ? 0 : *numbers.rbegin();
    const long first = std::max(1L, last - kWindow + 1);
    if (static_cast<long>(numbers.size()) != (last == 0 ? 0 : last - first + 1) ||
        (!numbers.empty() && *numbers.begin() != first)) {
        Fail("the engine loaded no complete version: events up to c" + std::to_string(last) + ", " +
             std::to_string(numbers.size()) + " of them");
        return;
    }
    if (last < confirmedBefore)
        Fail("confirmed change c" + std::to_string(confirmedBefore) +
             " was lost: the engine holds changes up to c" + std::to_string(last));
}

[[noreturn]] void RunEngine(const std::string& schedule, const std::string& directory) {
    CAutoResetEvent stop;
    CDispatchHooks hooks;
    std::string failure;
    hooks.ReportEvent = [&](std::uint32_t identifier, const std::vector<std::string>& strings) {
        failure = "event " + std::to_string(identifier & 0xFFFF) +
                  (strings.empty() ? std::string() : ": " + strings[0]);
    };
    CDispatchLoop loop(schedule, stop, hooks, directory);
    bool first = true;
    for (;;) {
        const bool last = gShared->EngineDone.load();
        const long confirmed = gShared->Confirmed.load();
        failure.clear();
        const bool loaded = loop.LoadSchedule(!first);
        if (!loaded || !failure.empty()) {
            Fail("a pass failed: " + failure);
            ::_exit(1);
        }
        first = false;
        ++gShared->Passes;
        CheckList(loop.Events(), confirmed);
        if (last || gShared->Failed.load())
            ::_exit(gShared->Failed.load() ? 1 : 0);
    }
}

pid_t Start(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qx_schedule_soak <directory> <seconds> apply|save "
                             "none|editor|engine\n");
        return 2;
    }
    const std::string directory = argv[1];
    const int seconds = std::atoi(argv[2]);
    const bool save = std::strcmp(argv[3], "save") == 0;
    const std::string victim = argv[4];
    const std::string schedule = directory + "/qx_sched.sdf";
    const std::string work = directory + "/work/qx_sched.sdf";
    if (::mkdir((directory + "/work").c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror("mkdir");
        return 2;
    }
    void* memory =
        ::mmap(nullptr, sizeof(CShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 2;
    gShared = new (memory) CShared;
    {
        // A schedule file with its setup section, as the editor creates it.
        CScheduleFile create(schedule);
        create.Reopen();
    }
    if (save) {
        CScheduleFile copy(work);
        copy.Reopen();
    }

    const auto editor = [&] { RunEditor(schedule, work, save); };
    const auto engine = [&] { RunEngine(schedule, directory); };
    pid_t editorPid = Start(editor);
    pid_t enginePid = Start(engine);
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pause(20, 400);
    long kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !gShared->Failed.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        if (victim == "editor" || victim == "engine") {
            pid_t& pid = victim == "editor" ? editorPid : enginePid;
            ::kill(pid, SIGKILL);
            Reap(pid);
            ++kills;
            pid = Start(victim == "editor" ? std::function<void()>(editor)
                                           : std::function<void()>(engine));
        }
    }
    gShared->EditorDone.store(true);
    Reap(editorPid);
    gShared->EngineDone.store(true);
    const int engineStatus = Reap(enginePid);
    // The engine's last pass began after the last confirmation: it holds every change.
    if (!gShared->Failed.load() && !(WIFEXITED(engineStatus) && WEXITSTATUS(engineStatus) == 0))
        Fail("the engine process ended abnormally");
    // Whatever a killed side left beside the schedule file (a rewrite's temporary file) is
    // gone once the survivor has rewritten it.
    if (DIR* entries = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "work" && name != "qx_sched.sdf" &&
                name != "qx_sched.sdf.lock")
                Fail("left beside the schedule file: " + name);
        }
        ::closedir(entries);
    }
    std::printf("%s, %s killed %ld times: %ld changes confirmed, %ld engine passes\n",
                save ? "save" : "apply", victim.c_str(), kills, gShared->Confirmed.load(),
                gShared->Passes.load());
    if (gShared->Failed.load()) {
        std::fprintf(stderr, "%s\n", gShared->Violation);
        return 1;
    }
    return 0;
}
