// Bad input must cost linear time. Each shape of schedule file below is built at two sizes
// and read as the programs read it: a plain parse, the engine's reload pass, the editor's
// load and the editor's save (every event section deleted, the events it could read written
// again), and, where the editor is built, the editor's whole way to a usable window (working
// copy, document, event list filled and painted). A typical schedule of the same size is the
// yardstick. After the table the processor time per byte is printed for every shape and
// path: it must not grow with the size of the file (a path whose cost grows as the square of
// the size costs 8 times as much per byte at the larger size). Then the editor's window is
// set against the engine's pass on each shape: on a hostile file it must stay within a small
// multiple of the engine's cost. The program fails when a cost grows or the editor's exceeds
// that multiple, and when a pass reads a shape wrongly, so a fast but wrong path cannot pass.
//
// The parse of each hostile shape must stay within 2 times the parse of a normal schedule
// of the same size (the "vs Normal" column, and the table of scripts/figures.sh). Every line
// costs its scan for the line end, and a normal schedule's key line of some 25 bytes then
// its split at the '=' and its place in its section's list of lines (some 600 instructions
// a line in all, callgrind). What each shape costs against that:
//   RepeatedSections  a block per 10-byte header, so 2.4 times the lines of a normal file at
//                     a little less each: the header's ']' found, its name hashed and
//                     compared (eight bytes at a time, the last few in one word), and the
//                     block kept, so that a rewrite gives the file back as it was, and
//                     chained after the last of its name.
//   RepeatedKeys      a key line each, as a normal schedule has; reads take the first.
//   ManyKeys          a key line each; a read of the section walks them once.
//   OneHugeLine       one scan of the line for its end and its '='.
//   ManyTinySections  a block, a hash, an index entry and a listed name per 14 bytes; the
//                     index outgrows the processor's cache, so past a size it is built at
//                     the end of the parse group by group of its slots. Of the shapes the
//                     one whose cost is memory more than instructions: some 150 bytes of
//                     block, index and listed name are written per header.
//   LongSectionNames  each 4000-byte name hashed whole, eight bytes at a time.
//   LookAlikeNames    as ManyTinySections, per 28 bytes, with names that differ only where
//                     a careless case-insensitive hash would not look: the hash tells them
//                     apart, and each listed name is an allocation of its own.
//   OneLongName       one name, listed and laid out once.

#include "figures.h"
#include "memory_reuse.h"
#include "profile_file.h"
#include "schedule_file.h"
#include "schedule_text.h"

#include <benchmark/benchmark.h>

#ifdef QX_BENCH_EDITOR
#include "bench_world.h"
#include "controls/column_list_box.h"
#include "framework/modal.h"
#include "framework/resources.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include <QApplication>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmall = 256 * 1024;
constexpr std::size_t kLarge = 2 * 1024 * 1024;
// A path whose cost per byte grows by more than this from the small to the large file
// (8 times the bytes) is not linear.
constexpr double kLinearGrowth = 3.0;
// The editor's way to a usable window may cost this many times the engine's pass on a
// hostile file (on a normal one it also builds the list of every event, which the engine
// never shows).
constexpr double kEditorOverEngine = 10.0;

std::size_t None(int) {
    return 0;
}

struct CShape {
    CShape(const char* name, std::function<std::string(int i)> piece,
           std::size_t (*eventsListed)(int), std::size_t (*eventsRead)(int) = None,
           std::string tail = {})
        : Name(name), Piece(std::move(piece)), EventsListed(eventsListed), EventsRead(eventsRead),
          Tail(std::move(tail)) {}

    const char* Name;
    // The text of section or line number `i`; repeated until the file has its size.
    std::function<std::string(int i)> Piece;
    // The event sections the programs list: every name once.
    std::size_t (*EventsListed)(int pieces);
    // The events that can be read, and so show in the editor's list.
    std::size_t (*EventsRead)(int pieces);
    // Closes the last piece.
    std::string Tail;
};

std::size_t Each(int pieces) {
    return static_cast<std::size_t>(pieces);
}
std::size_t One(int) {
    return 1;
}
std::size_t Pairs(int pieces) {
    return static_cast<std::size_t>(pieces + 1) / 2;
}

// Twenty characters that are all '@' or '`', spelling `i` in binary: names that differ
// only in a bit that a case-insensitive comparison of letters ignores.
std::string LookAlikeName(int i) {
    std::string name;
    for (int bit = 0; bit < 20; ++bit)
        name += ((i >> bit) & 1) ? '`' : '@';
    return name;
}

const std::vector<CShape>& Shapes() {
    static const std::vector<CShape> shapes = {
        {"Normal", [](int i) { return qx_bench::ScheduledEventText(i); }, Each, Each},
        // 120,000 of these took 49 s to load when each repeated name walked the earlier ones.
        {"RepeatedSections",
         [](int i) { return std::string(i % 2 ? "[EVENT:A]\n" : "[Event:a]\n"); }, One},
        {"RepeatedKeys",
         [](int i) { return i == 0 ? std::string("[Event:a]\n") : std::string("CmdLine=again\n"); },
         One},
        {"ManyKeys",
         [](int i) {
             return i == 0 ? std::string("[Event:a]\n") : "Key" + std::to_string(i) + "=v\n";
         },
         One},
        {"OneHugeLine",
         [](int i) { return i == 0 ? std::string("[Event:a]\nCmdLine=") : std::string(4096, 'x'); },
         One},
        {"ManyTinySections", [](int i) { return "[Event:" + std::to_string(i) + "]\n"; }, Each},
        {"LongSectionNames",
         [](int i) { return "[Event:" + std::string(4000, 'n') + std::to_string(i / 2) + "]\n"; },
         Pairs},
        {"LookAlikeNames", [](int i) { return "[Event:" + LookAlikeName(i) + "]\n"; }, Each},
        // One valid event whose name is the whole file: 50 MB of it cost the editor 26.8 s
        // and 2 GB while its list laid the name out, against 1.1 s of the engine.
        {"OneLongName",
         [](int i) { return i == 0 ? std::string("[Event:") : std::string(4096, 'n'); }, One, One,
         "]\nStartTime=05-06-2030 23:00\nPeriodUnits=DAY\nCmdLine=/bin/true\n"},
    };
    return shapes;
}

class CShapeFile {
public:
    CShapeFile(const CShape& shape, std::size_t bytes) {
        std::string pattern = (fs::temp_directory_path() / "qx_bench_XXXXXX").string();
        Directory = mkdtemp(pattern.data());
        Path = Directory + "/qx_sched.sdf";
        int pieces = 0;
        while (Text.size() < bytes)
            Text += shape.Piece(pieces++);
        Text += shape.Tail;
        EventsListed = shape.EventsListed(pieces);
        EventsRead = shape.EventsRead(pieces);
        Reset();
    }
    ~CShapeFile() {
        std::error_code ignored;
        fs::remove_all(Directory, ignored);
    }
    // Puts the shape back, as the passes change the file.
    void Reset() const { std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text; }

    std::string Directory;
    std::string Path;
    std::string Text;
    std::size_t EventsListed = 0;
    std::size_t EventsRead = 0;
};

// One way the programs read or write the file. False when it read the shape wrongly.
using Pass = bool (*)(const CShapeFile& file);

bool ParsePass(const CShapeFile& file) {
    CProfileFile profile(file.Path);
    // The sections of the event names, and nothing else.
    return profile.ReadSectionNames().size() == file.EventsListed;
}

// The engine's reload: take the file, read every event, release it.
bool EnginePass(const CShapeFile& file) {
    CScheduleFile engine;
    engine.Open(file.Path);
    CScheduleEvent event;
    bool ok = false;
    std::size_t read = 0;
    while (engine.ReadNextEvent(event, ok))
        ++read;
    engine.MarkChangesSeen();
    return read == file.EventsListed;
}

// The editor's load: take the file, list the events and read each.
bool EditorLoadPass(const CShapeFile& file) {
    CScheduleFile editor(file.Path);
    std::vector<std::string> names;
    editor.ListEventNames(names);
    CScheduleEvent event;
    for (const std::string& name : names)
        benchmark::DoNotOptimize(editor.ReadEvent(name, event));
    return names.size() == file.EventsListed;
}

// The editor's load and save: the events read, then every event section deleted (every copy
// of a repeated one) and the events it could read written again, one rewrite at the release.
bool EditorSavePass(const CShapeFile& file) {
    std::vector<CScheduleEvent> events;
    std::vector<std::string> names;
    {
        CScheduleFile editor(file.Path);
        editor.ListEventNames(names);
        for (const std::string& name : names) {
            events.emplace_back();
            if (!editor.ReadEvent(name, events.back()))
                events.pop_back();
        }
    }
    CScheduleFile editor(file.Path);
    for (const std::string& name : names)
        editor.DeleteEvent(name);
    for (const CScheduleEvent& event : events)
        editor.WriteEvent(event.Name, event);
    editor.ListEventNames(names);
    return names.size() == events.size();
}

#ifdef QX_BENCH_EDITOR
// The editor's way from its start to a usable window, as the program goes it: the working
// copy made, the document loaded (a message about unreadable events answered at once), the
// event list filled, laid out and painted.
bool EditorWindowPass(const CShapeFile& file) {
    CModalAnswers answers;
    CScheduleApp app;
    app.SchedulePath = file.Path;
    std::string error;
    if (!app.WorkingCopy().Create(app.SchedulePath, error))
        return false;
    app.WorkingCopyPath = app.WorkingCopy().Path();
    CScheduleDoc doc(app.SchedulePath, app.WorkingCopyPath);
    doc.Reload();
    CScheduleView view(doc);
    view.resize(1000, 600);
    view.show();
    view.OnUpdate();
    view.List()->viewport()->repaint();
    const bool right = static_cast<std::size_t>(view.List()->Count()) == file.EventsRead &&
                       answers.Shown.size() == (file.EventsRead < file.EventsListed ? 1u : 0u);
    app.WorkingCopy().Remove();
    return right;
}
#endif

struct CPass {
    const char* Name;
    Pass Run;
};

const CPass kPasses[] = {
    {"Parse", ParsePass},
    {"EnginePass", EnginePass},
    {"EditorLoad", EditorLoadPass},
    {"EditorSave", EditorSavePass},
#ifdef QX_BENCH_EDITOR
    {"EditorWindow", EditorWindowPass},
#endif
};

void RunPass(benchmark::State& state, const CShape* shape, Pass pass, std::size_t bytes) {
    const CShapeFile file(*shape, bytes);
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        file.Reset();
        state.ResumeTiming();
        right = pass(file) && right;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.Text.size()));
    state.counters["file_bytes"] = static_cast<double>(file.Text.size());
    if (!right)
        state.SkipWithError("the pass read the shape wrongly");
}

class CLinearityReporter : public qx_bench::CFigureReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            ReadWrongly = ReadWrongly || run.error_occurred;
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                NsPerByte[run.run_name.function_name] =
                    run.GetAdjustedCPUTime() * 1e6 / run.counters.at("file_bytes").value;
        }
        CFigureReporter::ReportRuns(runs);
    }
    std::map<std::string, double> NsPerByte;
    bool ReadWrongly = false;
};

std::string Name(const char* pass, const char* shape, std::size_t bytes) {
    return std::string(pass) + "/" + shape + "/" + std::to_string(bytes / 1024) + "KiB";
}

} // namespace

int main(int argc, char** argv) {
    ReuseFreedMemory(); // as the engine and the editor run
    // The zone is the environment's: scripts/bench.sh runs this with TZ unset, as the
    // programs usually run, and with a zone named.
    std::printf("TZ=%s\n", std::getenv("TZ") ? std::getenv("TZ") : "(unset)");
#ifdef QX_BENCH_EDITOR
    // The editor's settings and temporary files go to a tree of the benchmark's own.
    const CBenchWorld world("qx_bench_shapes");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    CResources::Instance().Load("libqx_schui.so");
#endif
    for (const CPass& pass : kPasses)
        for (const CShape& shape : Shapes())
            for (const std::size_t bytes : {kSmall, kLarge})
                benchmark::RegisterBenchmark(Name(pass.Name, shape.Name, bytes).c_str(), RunPass,
                                             &shape, pass.Run, bytes)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    CLinearityReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& cost = reporter.NsPerByte;
    bool linear = true;
    std::printf("\nCPU ns per byte      %8s %8s   growth  vs Normal (%zu KiB)\n", "256KiB", "2MiB",
                kLarge / 1024);
    for (const CPass& pass : kPasses) {
        std::printf("%s\n", pass.Name);
        const auto normal = cost.find(Name(pass.Name, "Normal", kLarge));
        for (const CShape& shape : Shapes()) {
            const auto small = cost.find(Name(pass.Name, shape.Name, kSmall));
            const auto large = cost.find(Name(pass.Name, shape.Name, kLarge));
            if (small == cost.end() || large == cost.end())
                continue;
            const double growth = large->second / small->second;
            const bool grows = growth > kLinearGrowth;
            linear = linear && !grows;
            std::printf("  %-18s %8.2f %8.2f   %5.2fx  %8.2f%s\n", shape.Name, small->second,
                        large->second, growth,
                        normal == cost.end() ? 0.0 : large->second / normal->second,
                        grows ? "   NOT LINEAR" : "");
        }
    }
    // The editor's window against the engine's pass, on the larger file of each shape.
    bool near = true;
    const auto engine = [&](const CShape& shape) {
        return cost.find(Name("EnginePass", shape.Name, kLarge));
    };
    for (const CShape& shape : Shapes()) {
        const auto editor = cost.find(Name("EditorWindow", shape.Name, kLarge));
        if (editor == cost.end() || engine(shape) == cost.end())
            continue;
        if (&shape == &Shapes().front())
            std::printf("\nEditor's window / engine's pass, %zu KiB\n", kLarge / 1024);
        const double ratio = editor->second / engine(shape)->second;
        const bool far = std::string(shape.Name) != "Normal" && ratio > kEditorOverEngine;
        near = near && !far;
        std::printf("  %-18s %8.2fx%s\n", shape.Name, ratio, far ? "   TOO FAR" : "");
    }
    std::vector<qx_bench::CFigureRow> rows;
    for (const CShape& shape : Shapes())
        if (std::string(shape.Name) != "Normal")
            rows.push_back({"6 Adversarial file, " + std::to_string(kLarge / 1024) + " KiB: parse",
                            shape.Name,
                            Name("Parse", shape.Name, kLarge),
                            {{"normal schedule, same size", Name("Parse", "Normal", kLarge)}}});
    qx_bench::WriteFigures(reporter, rows);
    benchmark::Shutdown();
    return linear && near && !reporter.ReadWrongly ? 0 : 1;
}
