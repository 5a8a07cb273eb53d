// The cost of one engine tick over a full schedule: 1000 loaded events with nothing due, and
// with 100 of them due (each starting a real program). A tick includes the look at the
// schedule file (lock, status, CHANGES_SEEN), as the engine does it every minute.

#include "auto_reset_event.h"
#include "clock.h"
#include "dispatch_loop.h"
#include "process_start.h"
#include "schedule_time.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr TimeValue kNow = 1'765'526'400; // a Friday noon in December 2025, UTC

struct CScheduleFixture {
    explicit CScheduleFixture(int dueEvents) {
        std::string pattern = (fs::temp_directory_path() / "qx_bench_XXXXXX").string();
        Directory = mkdtemp(pattern.data());
        Schedule = Directory / "qx_sched.sdf";
        std::ofstream out(Schedule);
        out << "[SchedulerSetup]\nLogFile=" << (Directory / "qx_sched.log").string()
            << "\nFileStatus=CHANGES_MADE\n\n";
        for (int i = 0; i < 1000; ++i) {
            const bool due = i % 10 == 0 && i / 10 < dueEvents;
            out << "[Event:Event " << i << "]\nDescription=Benchmark event\nStartTime="
                << FormatScheduleTime(due ? kNow : kNow + 86400 * 30) << "\nEndTime= \n"
                << "WeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=" << (due ? "MINUTE" : "DAY")
                << "\nPeriodValue=1\nEventType=SPAWN\nStartDirectory=/tmp\nCmdLine=true"
                << "\nCmdParams=--scan %UCT %HOST\nProgDescription=Nothing\nWindowType=HIDDEN\n"
                << "TargetMachine=LOCAL\nUserToNotify= \nLogAction=NEVER\n\n";
        }
    }
    ~CScheduleFixture() {
        std::error_code ignored;
        fs::remove_all(Directory, ignored);
    }
    fs::path Directory;
    fs::path Schedule;
};

// `fileToo`: the whole tick with its look at the schedule file; otherwise only the walk
// over the loaded list.
void RunTicks(benchmark::State& state, int dueEvents, bool fileToo = true) {
    setenv("TZ", "UTC", 1);
    CScheduleFixture fixture(dueEvents);
    CFixedClock clock(kNow - 30);
    CAutoResetEvent stop;
    CDispatchLoop loop(fixture.Schedule.string(), stop, {}, "");
    loop.LoadSchedule(false);
    clock.Set(kNow);
    if (dueEvents == 0) {
        // Nothing to reset between ticks: no pauses in the timing.
        for (auto _ : state) {
            if (fileToo)
                loop.HandleTick();
            else
                loop.RunDueEvents();
        }
        state.counters["events"] = static_cast<double>(loop.Events().size());
        return;
    }
    for (auto _ : state) {
        if (fileToo)
            loop.HandleTick();
        else
            loop.RunDueEvents();
        state.PauseTiming();
        clock.Advance(60); // the due ones are due again at the next minute
        WaitForStartedChildren();
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(loop.Events().size());
}

void BM_TickOver1000EventsNothingDue(benchmark::State& state) {
    RunTicks(state, 0);
}
void BM_TickOver1000Events100Due(benchmark::State& state) {
    RunTicks(state, 100);
}
void BM_ListWalkOver1000EventsNothingDue(benchmark::State& state) {
    RunTicks(state, 0, false);
}
void BM_ListWalkOver1000Events100Due(benchmark::State& state) {
    RunTicks(state, 100, false);
}

} // namespace

BENCHMARK(BM_TickOver1000EventsNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickOver1000Events100Due)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWalkOver1000EventsNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWalkOver1000Events100Due)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
