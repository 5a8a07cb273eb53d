// What the schedule file costs the editor and the engine with a full schedule (1000 events),
// measured against one plain parse and one plain rewrite of the same file in the same run.
// The full reads (the editor's and the engine's) must stay within 2 plain parses, with TZ
// unset as the installed programs run and with a zone named: the profile layer keeps the
// parsed file instead of parsing it per key, the zone is looked at once per load, each of
// the event's keys is matched first as the key the editor writes next (handed over without
// a std::function), a time in the editor's form is read at fixed places, and no section or
// event name is copied to the heap per event (the walk reads each listed section as it
// stands, a read by name builds the section's name on the stack, a listing reuses the
// strings of the list it replaces). Like the programs, this one keeps freed memory for
// reuse; the engine also hands it back after each pass, so a reload in the running engine
// takes its pages afresh (about 200 page faults at 1000 events, not in these figures).
// The save-all's writes (every event section deleted and every event written into the file
// the editor holds, then the release that puts them on the disk) must stay within 2 plain
// writes of the same durability: both sides write a temporary file, flush it, rename it and
// flush the directory (the plain write is a rewrite of the profile layer as well). The edits
// are kept in the parsed model until the release, so the save-all is the model's work on
// 1000 events (2000 edits of 16,000 checked keys) plus one rewrite; that work was brought to
// about one plain write where flushes are cheap (this shared virtual machine) by keeping freed
// memory for reuse (200 page faults a save before), checking names and values eight bytes at
// a time and setting a new section's keys without a search per key. Since then the event's
// sixteen keys are checked once for every save, each value is checked as it is copied into
// its record, a new section takes the lines made for it without a copy, and a time's text is
// made without an allocation (and without a conversion for a time formatted just before):
// the save-all's own work fell from about 8,300 to 4,700 instructions an event (callgrind).
// The whole save adds taking the file, which the handshake needs: a parse and a rewrite of
// its own (LOCKED). It is shown beside the save-all's writes; near 4 plain writes where
// flushes are cheap, it falls towards 2 as they cost more, as on a disk.
// The ratios are printed after the table.

#include "figures.h"
#include "memory_reuse.h"
#include "profile_file.h"
#include "schedule_file.h"
#include "schedule_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEvents = 1000;

struct CFixture {
    std::string Directory;
    std::string Path;
    std::size_t Bytes = 0;

    CFixture() {
        std::string pattern = (fs::temp_directory_path() / "qx_bench_XXXXXX").string();
        Directory = mkdtemp(pattern.data());
        Path = Directory + "/qx_sched.sdf";
        Reset();
    }
    ~CFixture() {
        std::error_code ignored;
        fs::remove_all(Directory, ignored);
    }

    // The file as the editor leaves it after saving 1000 events.
    void Reset() const {
        std::string text =
            "[SchedulerSetup]\nLogFile=" + Directory + "/qx_sched.log\nFileStatus=CHANGES_SEEN\n";
        for (int i = 0; i < kEvents; ++i)
            text += qx_bench::ScheduledEventText(i);
        std::ofstream(Path, std::ios::binary | std::ios::trunc) << text;
    }
};

CFixture& Fixture() {
    static CFixture fixture;
    return fixture;
}

// Every benchmark runs five times: the ratios below compare medians, which a busy machine
// disturbs far less than single runs.
void Measured(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
}

// One plain read and parse of the file.
void BM_PlainParse(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    for (auto _ : state)
        qx_bench::PlainParse(path);
}
BENCHMARK(BM_PlainParse)->Apply(Measured);

// One plain atomic rewrite of the file (the same text with one value changed).
void BM_PlainWrite(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    CProfileFile file(path);
    file.ReadSectionNames();
    int round = 0;
    for (auto _ : state)
        file.WriteString("Bench", "Round", std::to_string(++round));
}
BENCHMARK(BM_PlainWrite)->Apply(Measured);

// Makes the file a new version that nobody has parsed yet and that no program has released:
// taking it then writes no LOCKED, so a pass over it costs its parse and its reads alone.
void Unreleased(const std::string& path) {
    WriteProfileString("SchedulerSetup", "FileStatus", "", path);
}

// The editor reads a schedule: it takes the file (which parses it), then ListEventNames and
// ReadEvent per name. The status writes of taking and releasing the file are not reading and
// are left out here (see BM_EditorReadTask).
void BM_EditorRead(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    std::vector<std::string> names;
    CScheduleEvent event;
    for (auto _ : state) {
        state.PauseTiming();
        Unreleased(path);
        state.ResumeTiming();
        auto editor = std::make_unique<CScheduleFile>(path);
        editor->ListEventNames(names);
        for (const std::string& name : names)
            benchmark::DoNotOptimize(editor->ReadEvent(name, event));
        state.PauseTiming(); // the release is not part of the reading
        editor.reset();
        state.ResumeTiming();
    }
    if (names.size() != kEvents)
        state.SkipWithError("not every event was listed");
}
BENCHMARK(BM_EditorRead)->Apply(Measured);

// The engine's reload: it takes the file (which parses it), then ReadNextEvent until the
// list is used up.
void BM_EngineRead(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    CScheduleEvent event;
    int read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Unreleased(path);
        auto engine = std::make_unique<CScheduleFile>();
        state.ResumeTiming();
        engine->Open(path);
        bool ok = false;
        read = 0;
        while (engine->ReadNextEvent(event, ok))
            read += ok ? 1 : 0;
        state.PauseTiming(); // the release is not part of the reading
        engine.reset();
        state.ResumeTiming();
    }
    if (read != kEvents)
        state.SkipWithError("not every event was read");
}
BENCHMARK(BM_EngineRead)->Apply(Measured);

// The editor's whole reading task with the handshake: open (LOCKED), list, read every
// event, release (CHANGES_SEEN): one parse and two rewrites.
void BM_EditorReadTask(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    std::vector<std::string> names;
    CScheduleEvent event;
    for (auto _ : state) {
        CScheduleFile editor(path);
        editor.ListEventNames(names);
        for (const std::string& name : names)
            benchmark::DoNotOptimize(editor.ReadEvent(name, event));
    }
}
BENCHMARK(BM_EditorReadTask)->Apply(Measured);

// Every event of the file, read as the editor reads them.
std::vector<CScheduleEvent> ReadAllEvents(const std::string& path) {
    std::vector<CScheduleEvent> events;
    std::vector<std::string> names;
    CScheduleFile editor(path);
    editor.ListEventNames(names);
    for (const std::string& name : names) {
        events.emplace_back();
        editor.ReadEvent(name, events.back());
    }
    return events;
}

// What the editor's Save does in a file it has taken: every event section deleted, every
// event written.
void ReplaceAllEvents(CScheduleFile& editor, const std::vector<CScheduleEvent>& events) {
    std::vector<std::string> existing;
    editor.ListEventNames(existing);
    for (const std::string& name : existing)
        editor.DeleteEvent(name);
    for (const CScheduleEvent& event : events)
        editor.WriteEvent(event.Name, event);
}

// The editor's save into the schedule file: one object, every event section deleted,
// every event written, released with CHANGES_MADE. Taking the file (LOCKED) is a rewrite of
// its own, which the handshake needs; everything else is one rewrite at the release.
void BM_EditorSave(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    const std::vector<CScheduleEvent> events = ReadAllEvents(path);
    for (auto _ : state) {
        CScheduleFile editor(path);
        ReplaceAllEvents(editor, events);
    }
    CScheduleFile check(path);
    std::vector<std::string> after;
    if (check.ListEventNames(after) != kEvents)
        state.SkipWithError("the save lost events");
}
BENCHMARK(BM_EditorSave)->Apply(Measured);

// The same save counted from the moment the file is taken: the deletes, the writes and the
// release that puts them all on the disk in one rewrite.
void BM_EditorSaveWrites(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    const std::vector<CScheduleEvent> events = ReadAllEvents(path);
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<CScheduleFile>(path);
        state.ResumeTiming();
        ReplaceAllEvents(*editor, events);
        editor->Close();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorSaveWrites)->Apply(Measured);

class CRatioReporter : public qx_bench::CFigureReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                Times[qx_bench::FigureKey(run)] = run.GetAdjustedRealTime();
        CFigureReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    ReuseFreedMemory(); // as the engine and the editor run
    // The zone is the environment's: scripts/bench.sh runs this with TZ unset, as the
    // programs usually run (the C library then looks at /etc/localtime again on every
    // local-time conversion), and with a zone named.
    std::printf("TZ=%s\n", std::getenv("TZ") ? std::getenv("TZ") : "(unset)");
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.Times;
    const auto ratio = [&t](const char* what, const char* of) {
        if (t.count(what) && t.count(of) && t.at(of) > 0)
            std::printf("%-22s / %-16s = %.2f\n", what, of, t.at(what) / t.at(of));
    };
    std::printf("\nSchedule of %d events, %zu bytes\n", kEvents,
                static_cast<std::size_t>(fs::file_size(Fixture().Path)));
    ratio("BM_EditorRead", "BM_PlainParse");
    ratio("BM_EngineRead", "BM_PlainParse");
    ratio("BM_EditorSaveWrites", "BM_PlainWrite");
    ratio("BM_EditorSave", "BM_PlainWrite");
    ratio("BM_EditorReadTask", "BM_PlainWrite");
    const char* const section = "2 Schedule of 1000 events: full read and save-all";
    // With a zone named, the full reads are rows of their own, told apart by the zone.
    const char* const zone = std::getenv("TZ");
    const std::string in = zone ? std::string(", TZ=") + zone : std::string();
    std::vector<qx_bench::CFigureRow> rows = {{section,
                                               "editor's full read (take, list, read each)" + in,
                                               "BM_EditorRead",
                                               {{"one plain parse", "BM_PlainParse"}}},
                                              {section,
                                               "engine's full reload (take, read each)" + in,
                                               "BM_EngineRead",
                                               {{"one plain parse", "BM_PlainParse"}}}};
    if (!zone) {
        rows.push_back({section,
                        "editor's save-all writes (replace all, release)",
                        "BM_EditorSaveWrites",
                        {{"one plain write", "BM_PlainWrite"}}});
        rows.push_back({section,
                        "editor's whole save (take, replace all, release)",
                        "BM_EditorSave",
                        {{"one plain write", "BM_PlainWrite"}}});
    }
    qx_bench::WriteFigures(reporter, rows);
    benchmark::Shutdown();
    return 0;
}
