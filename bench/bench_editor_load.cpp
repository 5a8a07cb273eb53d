// How long the editor's document takes to load a schedule: Reload of the working copy, and
// Open of a schedule file (copy over the working copy, then reload), for 100 and 1000
// events, against one plain parse of the same file. A schedule of 1000 events must load in
// well under a second, and Reload of 1000 events within 3 plain parses.
// A load takes the working copy (its status written LOCKED), reads every event and releases
// it (CHANGES_SEEN): two rewrites of the private copy, renamed into place but not flushed
// to the disk (MarkScratchDirectory in file_replace.h). The parse is no longer repeated:
// the document keeps the working copy's profile object from one load to the next, and its
// model stands while the file is the version the last release wrote. Reload/1000 took 3.2
// to 3.8 plain parses before that, and takes 2.0 to 2.2 now (medians of 5 repetitions, three
// runs each, on the shared 2-core machine); what remains is reading the events out of the
// model and the two rewrites (serialising and renaming about 400 KB each).

#include "memory_reuse.h"
#include "schedule_app.h"
#include "schedule_doc.h"

#include "bench_world.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

std::string WriteSchedule(const std::string& path, int events) {
    std::ofstream out(path, std::ios::trunc);
    out << "[SchedulerSetup]\nLogFile=/tmp/qx_sched.log\nFileStatus=CHANGES_SEEN\n\n";
    for (int i = 0; i < events; ++i) {
        out << "[Event:Scheduled job " << i << "]\n"
            << "Description=Job number " << i << " of the benchmark\n"
            << "StartTime=05-06-2030 23:" << (i % 60 < 10 ? "0" : "") << i % 60 << "\n"
            << "EndTime= \nWeekendDisable=TRUE\nEnabled=TRUE\nPeriodUnits=DAY\n"
            << "PeriodValue=1\nEventType=SPAWN\nStartDirectory=/srv/jobs\n"
            << "CmdLine=/srv/jobs/run-" << i << "\nCmdParams=--quiet\n"
            << "ProgDescription=Job runner\nWindowType=MIN\nTargetMachine=LOCAL\n"
            << "UserToNotify= \nLogAction=FAIL_ONLY\n\n";
    }
    return path;
}

struct CLoadedDocument {
    explicit CLoadedDocument(int events) {
        App.SchedulePath = WriteSchedule(World.Root + "/win/qx_sched.sdf", events);
        std::string error;
        App.WorkingCopy().Create(App.SchedulePath, error);
        App.WorkingCopyPath = App.WorkingCopy().Path();
        Doc = std::make_unique<CScheduleDoc>(App.SchedulePath, App.WorkingCopyPath);
        App.ConnectDocument(*Doc);
    }
    CBenchWorld World{"qx_bench_editor"};
    CScheduleApp App;
    std::unique_ptr<CScheduleDoc> Doc;
};

void BM_ReloadDocument(benchmark::State& state) {
    CLoadedDocument loaded(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto count = loaded.Doc->Reload();
        if (count != state.range(0))
            state.SkipWithError("not every event loaded");
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReloadDocument)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OpenSchedule(benchmark::State& state) {
    CLoadedDocument loaded(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!loaded.Doc->OpenSchedule(loaded.App.SchedulePath))
            state.SkipWithError("open failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSchedule)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlainParse(benchmark::State& state) {
    CLoadedDocument loaded(static_cast<int>(state.range(0)));
    for (auto _ : state)
        qx_bench::PlainParse(loaded.App.SchedulePath);
}
BENCHMARK(BM_PlainParse)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ReuseFreedMemory(); // as the engine and the editor run
    const char* const section = "5 Editor at 1000 events: load and view refresh";
    qx_bench::RunWithFigures(argc, argv,
                             {{section,
                               "load (reload the document)",
                               "BM_ReloadDocument/1000",
                               {{"one plain parse of the same file", "BM_PlainParse/1000"}}},
                              {section,
                               "open a schedule (copy, then reload)",
                               "BM_OpenSchedule/1000",
                               {{"one plain parse of the same file", "BM_PlainParse/1000"}}}});
    return 0;
}
