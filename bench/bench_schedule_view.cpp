// How fast the editor's event list shows a schedule of 1000 events: the first fill of the
// view, the refresh after one change (one event disabled, as the Disable command does), and,
// in the same run, a plain QTreeWidget filled with the same rows for comparison. Each run
// ends with the list painted. The refresh must stay under 50 ms.

#include "controls/column_list_box.h"
#include "framework/resources.h"
#include "locale_date_time.h"
#include "memory_reuse.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include "qx_sch32.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include "bench_world.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kEvents = 1000;

void WriteSchedule(const std::string& path) {
    static const char* const kUnits[] = {"MINUTE", "HOUR", "DAY", "WEEK", "MONTH", "ONCE"};
    static const char* const kTypes[] = {"SPAWN", "NORRIK", "MESSAGE"};
    std::ofstream out(path, std::ios::trunc);
    out << "[SchedulerSetup]\nLogFile=/tmp/qx_sched.log\nFileStatus=CHANGES_SEEN\n\n";
    for (int i = 0; i < kEvents; ++i) {
        out << "[Event:Scheduled job " << i << "]\n"
            << "Description=Job number " << i << " of the benchmark\n"
            << "StartTime=05-06-2030 23:" << (i % 60 < 10 ? "0" : "") << i % 60 << "\n"
            << "Enabled=" << (i % 7 == 0 ? "FALSE" : "TRUE") << "\nPeriodUnits=" << kUnits[i % 6]
            << "\nPeriodValue=" << 1 + i % 5 << "\nEventType=" << kTypes[i % 3]
            << "\nCmdLine=/srv/jobs/run-" << i << "\nLogAction=FAIL_ONLY\n\n";
    }
}

// The editor's document and view over a schedule of 1000 events, shown offscreen.
struct CShownSchedule {
    CShownSchedule() {
        CResources::Instance().Load("libqx_schui.so");
        App.SchedulePath = World.Root + "/win/qx_sched.sdf";
        WriteSchedule(App.SchedulePath);
        std::string error;
        App.WorkingCopy().Create(App.SchedulePath, error);
        App.WorkingCopyPath = App.WorkingCopy().Path();
        // Changes stay in the working copy, without asking.
        Scheduler_WriteSaveOption(1);
        Doc = std::make_unique<CScheduleDoc>(App.SchedulePath, App.WorkingCopyPath);
        Doc->Reload();
        View = std::make_unique<CScheduleView>(*Doc);
        View->resize(1000, 600);
        View->show();
    }
    CBenchWorld World{"qx_bench_view"};
    CScheduleApp App;
    std::unique_ptr<CScheduleDoc> Doc;
    std::unique_ptr<CScheduleView> View;
};

// Made at the first benchmark and ended in main while the application still exists: widgets
// must not outlive it.
std::unique_ptr<CShownSchedule> gShown;

CShownSchedule& Shown() {
    if (!gShown)
        gShown = std::make_unique<CShownSchedule>();
    return *gShown;
}

void BM_ViewFill(benchmark::State& state) {
    CShownSchedule& shown = Shown();
    for (auto _ : state) {
        shown.View->OnUpdate();
        shown.View->List()->viewport()->repaint();
    }
    if (shown.View->List()->Count() != kEvents)
        state.SkipWithError("not every event shown");
}
BENCHMARK(BM_ViewFill)->Unit(benchmark::kMillisecond);

void BM_ViewRefreshAfterOneChange(benchmark::State& state) {
    CShownSchedule& shown = Shown();
    bool enabled = false;
    for (auto _ : state) {
        state.PauseTiming();
        shown.Doc->SetEnabled({"Scheduled job 500"}, enabled);
        enabled = !enabled;
        state.ResumeTiming();
        shown.View->OnUpdate();
        shown.View->List()->viewport()->repaint();
    }
}
// The change itself writes the working copy; only the refresh is timed, over a fixed count.
BENCHMARK(BM_ViewRefreshAfterOneChange)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_PlainTreeWidgetFill(benchmark::State& state) {
    CShownSchedule& shown = Shown();
    const CIntlSettings intl = ReadIntlSettings();
    const auto dayNames = CResources::Instance().Lines(61903);
    QTreeWidget tree;
    tree.setColumnCount(6);
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    tree.resize(1000, 600);
    tree.show();
    for (auto _ : state) {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(kEvents);
        for (const auto& event : shown.Doc->Events())
            items << new QTreeWidgetItem(
                CScheduleView::RowText(*event, intl, dayNames).split('\t'));
        tree.addTopLevelItems(items);
        tree.viewport()->repaint();
    }
    if (tree.topLevelItemCount() != kEvents)
        state.SkipWithError("not every row shown");
}
BENCHMARK(BM_PlainTreeWidgetFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ReuseFreedMemory(); // as the engine and the editor run
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const char* const section = "5 Editor at 1000 events: load and view refresh";
    qx_bench::RunWithFigures(argc, argv,
                             {{section,
                               "event list: first fill, painted",
                               "BM_ViewFill",
                               {{"plain QTreeWidget fill, painted", "BM_PlainTreeWidgetFill"}}},
                              {section,
                               "event list: refresh after one change, painted",
                               "BM_ViewRefreshAfterOneChange",
                               {{"plain QTreeWidget fill, painted", "BM_PlainTreeWidgetFill"}}}});
    gShown.reset();
    return 0;
}
