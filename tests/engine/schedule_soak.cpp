// Two processes on one schedule file, for a given time: an editor process saving change
// after change, and an engine process making the engine's minute pass back to back.
//
//   qx_schedule_soak <directory> <seconds> apply|save|rename|inplace none|editor|engine
//
// apply: each change is applied to the schedule file at once, as the editor does with save
// option 0; save: each change goes to a working copy, which is then copied over the
// schedule file, as the editor's Save does. The third word names the side that is killed
// (SIGKILL) at random moments and started again.
//
// rename and inplace: the editor is an outside writer that takes no lock, as an
// administrator's text editor or a configuration tool: it writes each version whole with
// FileStatus=CHANGES_MADE, into a new file renamed over the schedule file (rename) or over
// the schedule file itself, truncated and written in two pieces (inplace), at moments aimed
// at the engine's pass: just after its last save was taken up (rename), or just after it
// has stood a second, when the engine takes up a change made in place (inplace). Before each
// save it checks that the version it saved last is still on disk, whole (the engine never
// put an older text over it nor lost it), and that, when it is marked CHANGES_SEEN, the
// engine has loaded it. Every pass must load a complete version, and at the end the engine
// must have loaded the last one. The killed side can only be the engine (none|engine).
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
#include <fcntl.h>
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
#include <string_view>
#include <thread>

namespace {

constexpr long kWindow = 20;

struct CShared {
    std::atomic<long> Confirmed{0};
    std::atomic<long> Loaded{0};     // the last change of the version the engine last loaded
    std::atomic<long> SeenLoaded{0}; // outside writer: saved versions found marked seen
    std::atomic<long> LeftMade{0};   // ... and found still CHANGES_MADE when the next came
    std::atomic<long> Glimpses{0};   // ... and found swapped out for a moment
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

// The text an outside writer saves as version n: the events of the window ending at n.
std::string OutsideText(const std::string& directory, long n, const std::string& status) {
    std::string text =
        "[SchedulerSetup]\nLogFile=" + directory + "/qx_sched.log\nFileStatus=" + status + "\n\n";
    const std::string start = FormatScheduleTime(CurrentTime() + 86400);
    for (long k = std::max(1L, n - kWindow + 1); k <= n; ++k) {
        const std::string number = std::to_string(k);
        text += "[Event:c" + number + "]\nStartTime=" + start +
                "\nPeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\nCmdLine=/bin/true\n"
                "CmdParams=" +
                number + "\nDescription=change " + number + "\n\n";
    }
    return text;
}

std::string ReadWhole(const std::string& path) {
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, got);
        std::fclose(in);
    }
    return text;
}

bool WriteWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// One save of an outside writer: a new file renamed into place, or the file itself
// truncated and written in two pieces with a moment between them.
bool SaveOutside(const std::string& schedule, const std::string& work, const std::string& text,
                 bool inPlace) {
    if (inPlace) {
        const int fd = ::open(schedule.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return false;
        const std::size_t half = text.size() / 2;
        bool written = WriteWhole(fd, std::string_view(text).substr(0, half));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        written = WriteWhole(fd, std::string_view(text).substr(half)) && written;
        return ::close(fd) == 0 && written;
    }
    const std::string fresh = work + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteWhole(fd, text);
    return ::close(fd) == 0 && written && ::rename(fresh.c_str(), schedule.c_str()) == 0;
}

[[noreturn]] void RunOutsideWriter(const std::string& schedule, const std::string& work,
                                   const std::string& directory, bool inPlace) {
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> aim(0, inPlace ? 150000 : 3000); // microseconds
    const std::string made = "FileStatus=CHANGES_MADE";
    const std::string seen = "FileStatus=CHANGES_SEEN";
    long n = 1;
    std::string last = OutsideText(directory, 0, "CHANGES_MADE");
    const auto saved = [&] { return std::chrono::steady_clock::now(); };
    auto savedAt = saved();
    while (!gShared->EditorDone.load() && !gShared->Failed.load()) {
        // Aimed at the engine's pass: a change in place is taken up once it has stood a
        // second; a renamed one at once.
        std::this_thread::sleep_until(savedAt + std::chrono::milliseconds(inPlace ? 1000 : 0) +
                                      std::chrono::microseconds(aim(random)));
        const long previous = n - 1;
        std::string marked = last;
        marked.replace(marked.find(made), made.size(), seen);
        std::string disk = ReadWhole(schedule);
        // When a save lands while the engine swaps its status write into place, the engine
        // swaps the save back within microseconds: a reader in that moment sees the engine's
        // text. Nothing is lost, so the look is made again a moment later.
        for (int look = 0; look < 5 && disk != last && disk != marked; ++look) {
            if (look == 0)
                ++gShared->Glimpses;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            disk = ReadWhole(schedule);
        }
        if (disk == last) {
            ++gShared->LeftMade;
        } else {
            if (disk != marked) {
                std::size_t at = 0;
                while (at < disk.size() && at < marked.size() && disk[at] == marked[at])
                    ++at;
                Fail("version c" + std::to_string(previous) +
                     " is no longer on disk as it was saved: " + std::to_string(disk.size()) +
                     " bytes instead of " + std::to_string(marked.size()) +
                     ", the first difference at byte " + std::to_string(at) + ": " +
                     disk.substr(at > 40 ? at - 40 : 0, 120));
                break;
            }
            // Marked seen: the engine must have loaded it, which it records right after
            // its pass.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (gShared->Loaded.load() < previous && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (gShared->Loaded.load() < previous) {
                Fail("version c" + std::to_string(previous) +
                     " was marked CHANGES_SEEN but the engine loaded only up to c" +
                     std::to_string(gShared->Loaded.load()));
                break;
            }
            ++gShared->SeenLoaded;
        }
        const std::string text = OutsideText(directory, n, "CHANGES_MADE");
        if (!SaveOutside(schedule, work, text, inPlace)) {
            Fail("the outside writer could not save");
            break;
        }
        savedAt = saved();
        last = text;
        gShared->Confirmed.store(n);
        ++n;
    }
    ::_exit(0);
}

// Checks one pass's event list: one complete version, holding every change confirmed
// before the pass began (0: none required).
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
    gShared->Loaded.store(last);
}

[[noreturn]] void RunEngine(const std::string& schedule, const std::string& directory,
                            bool outside) {
    CAutoResetEvent stop;
    CDispatchHooks hooks;
    std::string failure;
    hooks.ReportEvent = [&](std::uint32_t identifier, const std::vector<std::string>& strings) {
        failure = "event " + std::to_string(identifier & 0xFFFF) +
                  (strings.empty() ? std::string() : ": " + strings[0]);
    };
    CDispatchLoop loop(schedule, stop, hooks, directory);
    bool first = true;
    long outsideEndPasses = 0;
    for (;;) {
        const bool last = gShared->EngineDone.load();
        const long confirmed = gShared->Confirmed.load();
        failure.clear();
        const bool loaded = first ? loop.FirstLoad() : loop.LoadSchedule(true);
        if (!loaded || !failure.empty()) {
            Fail("a pass failed: " + failure);
            ::_exit(1);
        }
        first = false;
        ++gShared->Passes;
        // An outside writer's save is taken up by a later pass when it was made in place
        // just now: no pass has to hold it yet, but each must hold a complete version.
        CheckList(loop.Events(), outside ? 0 : confirmed);
        if (gShared->Failed.load())
            ::_exit(1);
        if (last) {
            if (!outside)
                ::_exit(0);
            // The writer has ended: its last version is taken up within a few seconds.
            if (gShared->Loaded.load() == confirmed)
                ::_exit(0);
            if (gShared->Passes.load() % 64 == 0 && ++outsideEndPasses > 200) {
                Fail("the engine never loaded the last saved version c" +
                     std::to_string(confirmed));
                ::_exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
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
    const std::string mode = argv[3];
    const bool save = mode == "save";
    const bool outside = mode == "rename" || mode == "inplace";
    const std::string victim = argv[4];
    if (outside && victim == "editor") {
        std::fprintf(stderr, "an outside writer is not killed: it would leave its own half file\n");
        return 2;
    }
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
    if (outside) {
        const std::string text = OutsideText(directory, 0, "CHANGES_MADE");
        if (!SaveOutside(schedule, work, text, false))
            return 2;
    } else {
        // A schedule file with its setup section, as the editor creates it.
        CScheduleFile create(schedule);
        create.Reopen();
    }
    if (save) {
        CScheduleFile copy(work);
        copy.Reopen();
    }

    const auto editor = [&] {
        if (outside)
            RunOutsideWriter(schedule, work, directory, mode == "inplace");
        RunEditor(schedule, work, save);
    };
    const auto engine = [&] { RunEngine(schedule, directory, outside); };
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
    // gone once the survivor has rewritten it: the engine writes only what it owes, so an
    // editor's look (which writes LOCKED) is the last rewrite.
    if (victim == "editor") {
        CScheduleFile look(schedule);
    }
    if (DIR* entries = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "work" && name != "qx_sched.sdf" &&
                name != "qx_sched.sdf.lock")
                Fail("left beside the schedule file: " + name);
        }
        ::closedir(entries);
    }
    std::printf("%s, %s killed %ld times: %ld changes confirmed, %ld engine passes\n", mode.c_str(),
                victim.c_str(), kills, gShared->Confirmed.load(), gShared->Passes.load());
    if (outside)
        std::printf("%s: of the versions saved before another, %ld were loaded and marked seen, "
                    "%ld still CHANGES_MADE (%ld seen swapped out for a moment); none lost "
                    "or gone from disk%s\n",
                    mode.c_str(), gShared->SeenLoaded.load(), gShared->LeftMade.load(),
                    gShared->Glimpses.load(),
                    gShared->Failed.load() ? " (but see the violation)" : "");
    if (gShared->Failed.load()) {
        std::fprintf(stderr, "%s\n", gShared->Violation);
        return 1;
    }
    return 0;
}
