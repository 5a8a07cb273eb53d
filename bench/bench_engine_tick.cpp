// The cost of one engine pass over a full schedule of 1000 events, with the time zone the
// environment gives (the programs usually run without TZ; scripts/bench.sh runs this once
// with TZ unset and once with a zone named):
//   - an idle pass: nothing due and the schedule file unchanged since the last pass, with
//     the bytes it hands to write calls (the target is none at all); at 10, 100, 1000 and
//     10000 events, each against the least a pass can do (read the clock, stat the file) and
//     against one plain parse of the same file (what a pass that reread it would cost);
//   - the first pass after the editor saved: the file is taken, read and marked seen;
//   - 100 and 1000 due events, each starting a real program, with LogAction=NEVER and
//     ALWAYS (the run-log lines of one pass, against the same pass without them);
//   - the walk over the loaded list alone.

#include "auto_reset_event.h"
#include "clock.h"
#include "dispatch_loop.h"
#include "figures.h"
#include "memory_reuse.h"
#include "process_start.h"
#include "run_log.h"
#include "schedule_time.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr TimeValue kNow = 1'765'526'400; // a Friday noon in December 2025, UTC

struct CScheduleFixture {
    CScheduleFixture(int dueEvents, const char* logAction, int events = 1000) {
        std::string pattern = (fs::temp_directory_path() / "qx_bench_XXXXXX").string();
        Directory = mkdtemp(pattern.data());
        Schedule = Directory / "qx_sched.sdf";
        std::ofstream out(Schedule);
        out << "[SchedulerSetup]\nLogFile=" << (Directory / "qx_sched.log").string()
            << "\nFileStatus=CHANGES_MADE\n\n";
        const int every = dueEvents >= 1000 ? 1 : 10;
        for (int i = 0; i < events; ++i) {
            const bool due = i % every == 0 && i / every < dueEvents;
            out << "[Event:Event " << i << "]\nDescription=Benchmark event\nStartTime="
                << FormatScheduleTime(due ? kNow : kNow + 86400 * 30) << "\nEndTime= \n"
                << "WeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=" << (due ? "MINUTE" : "DAY")
                << "\nPeriodValue=1\nEventType=SPAWN\nStartDirectory=/tmp\nCmdLine=true"
                << "\nCmdParams=--scan %UCT %HOST\nProgDescription=Nothing\nWindowType=HIDDEN\n"
                << "TargetMachine=LOCAL\nUserToNotify= \nLogAction=" << logAction << "\n\n";
        }
    }
    ~CScheduleFixture() {
        std::error_code ignored;
        fs::remove_all(Directory, ignored);
    }
    fs::path Directory;
    fs::path Schedule;
};

// Bytes this process has handed to write calls so far.
double BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file as the editor saves it: a new file with CHANGES_MADE, renamed into place.
void WriteSaved(const fs::path& schedule, std::string text) {
    const std::size_t status = text.find("FileStatus=");
    text.replace(status, text.find('\n', status) - status, "FileStatus=CHANGES_MADE");
    const fs::path fresh = schedule.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << text;
    fs::rename(fresh, schedule);
}

// A dispatch loop over the fixture that writes the run log as the engine does.
struct CEngine {
    CEngine(int dueEvents, const char* logAction, int events = 1000)
        : Fixture(dueEvents, logAction, events),
          Log(std::make_shared<CRunLog>(
              CRunLogTarget{Fixture.Schedule.string(), (Fixture.Directory / "x.log").string()})) {
        CDispatchHooks hooks;
        hooks.StartPass = [log = Log] { log->StartPass(); };
        hooks.LogResult = [log = Log](const CScheduleEvent& event, bool result) {
            log->LogResult(event, result);
        };
        Loop = std::make_unique<CDispatchLoop>(Fixture.Schedule.string(), Stop, hooks, "");
        Loop->LoadSchedule(false);
    }
    CScheduleFixture Fixture;
    std::shared_ptr<CRunLog> Log;
    CAutoResetEvent Stop;
    std::unique_ptr<CDispatchLoop> Loop;
};

// A pass with nothing due over a schedule of state.range(0) events.
void BM_IdlePass(benchmark::State& state) {
    CFixedClock clock(kNow - 30);
    CEngine engine(0, "ALWAYS", static_cast<int>(state.range(0)));
    engine.Loop->HandleTick();
    const double before = BytesWritten();
    for (auto _ : state)
        engine.Loop->HandleTick();
    state.counters["bytes_written_per_pass"] =
        (BytesWritten() - before) / static_cast<double>(state.iterations());
}

// The least any minute pass does: read the clock and look at the schedule file, whose
// change is the only thing besides the time that can make a pass do more.
void BM_ClockAndStat(benchmark::State& state) {
    const CScheduleFixture fixture(0, "ALWAYS", static_cast<int>(state.range(0)));
    const std::string path = fixture.Schedule.string();
    timespec now{};
    struct stat st {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock_gettime(CLOCK_REALTIME, &now));
        benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    }
}

// What a pass would cost that read the schedule file again every minute.
void BM_PlainParse(benchmark::State& state) {
    const CScheduleFixture fixture(0, "ALWAYS", static_cast<int>(state.range(0)));
    const std::string path = fixture.Schedule.string();
    for (auto _ : state)
        qx_bench::PlainParse(path);
}

void BM_PassAfterASaveOver1000Events(benchmark::State& state) {
    CFixedClock clock(kNow - 30);
    CEngine engine(0, "ALWAYS");
    const std::string saved = ReadFile(engine.Fixture.Schedule);
    for (auto _ : state) {
        state.PauseTiming();
        WriteSaved(engine.Fixture.Schedule, saved);
        state.ResumeTiming();
        engine.Loop->HandleTick();
    }
}

// `dueEvents` of the 1000 start a program on every pass.
void RunDuePasses(benchmark::State& state, int dueEvents, const char* logAction) {
    CFixedClock clock(kNow - 30);
    CEngine engine(dueEvents, logAction);
    clock.Set(kNow);
    for (auto _ : state) {
        engine.Loop->HandleTick();
        state.PauseTiming();
        clock.Advance(60); // the due ones are due again at the next minute
        WaitForStartedChildren();
        state.ResumeTiming();
    }
}

void BM_Pass100DueNever(benchmark::State& state) {
    RunDuePasses(state, 100, "NEVER");
}
void BM_Pass1000DueNever(benchmark::State& state) {
    RunDuePasses(state, 1000, "NEVER");
}
void BM_Pass1000DueAlways(benchmark::State& state) {
    RunDuePasses(state, 1000, "ALWAYS");
}

void BM_ListWalkOver1000EventsNothingDue(benchmark::State& state) {
    CFixedClock clock(kNow - 30);
    CEngine engine(0, "NEVER");
    for (auto _ : state)
        engine.Loop->RunDueEvents();
}

// The CPU time of each benchmark by name, printed as the console shows it.
class CCpuTimes : public qx_bench::CFigureReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        CFigureReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                const std::string name = qx_bench::FigureKey(run);
                Milliseconds[name] = run.GetAdjustedCPUTime() * 1000.0 /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (run.counters.count("bytes_written_per_pass"))
                    Bytes[name] = run.counters.at("bytes_written_per_pass");
            }
    }
    std::map<std::string, double> Milliseconds;
    std::map<std::string, double> Bytes;
};

} // namespace

BENCHMARK(BM_IdlePass)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockAndStat)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainParse)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAfterASaveOver1000Events)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWalkOver1000EventsNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pass100DueNever)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass1000DueNever)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Pass1000DueAlways)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    ReuseFreedMemory(); // as the engine and the editor run
    std::printf("TZ=%s\n", std::getenv("TZ") ? std::getenv("TZ") : "(unset)");
    benchmark::Initialize(&argc, argv);
    CCpuTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const auto& ms = times.Milliseconds;
    if (ms.count("BM_IdlePass/1000"))
        std::printf("idle pass at 1000 events: %.3f ms CPU (target < 0.2), %.0f bytes written "
                    "(target 0)\n",
                    ms.at("BM_IdlePass/1000"), times.Bytes["BM_IdlePass/1000"]);
    if (ms.count("BM_Pass1000DueAlways") && ms.count("BM_Pass1000DueNever"))
        std::printf("1000 due events, LogAction=ALWAYS / NEVER: %.1f ms / %.1f ms CPU = %.2f "
                    "(target <= 1.2)\n",
                    ms.at("BM_Pass1000DueAlways"), ms.at("BM_Pass1000DueNever"),
                    ms.at("BM_Pass1000DueAlways") / ms.at("BM_Pass1000DueNever"));
    std::vector<qx_bench::CFigureRow> rows;
    for (const char* events : {"10", "100", "1000", "10000"})
        rows.push_back(
            {"3 Minute pass, nothing due",
             std::string(events) + " events: idle pass",
             std::string("BM_IdlePass/") + events,
             {{"floor: read the clock, stat the file", std::string("BM_ClockAndStat/") + events},
              {"one plain parse of the same file", std::string("BM_PlainParse/") + events}},
             qx_bench::FigureUnit::Microseconds});
    qx_bench::WriteFigures(times, rows);
    benchmark::Shutdown();
    return 0;
}
