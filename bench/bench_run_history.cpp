// The record of every run stays within its bounds however many runs there are: 10,000 runs
// of 50 events, some printing far more than is kept, leave a history of at most twice its
// kept size plus the compaction slack, at most the kept number of output files, each at most
// 64 KiB. And recording costs a start nothing it can feel: a program started with its output
// file made and its run handed to the recorder, against the same start without, and the
// starting thread's own part of recording alone.

#include "process_start.h"
#include "run_history.h"
#include "run_recorder.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

struct CFootprint {
    std::size_t Records = 0;
    std::size_t HistoryBytes = 0;
    std::size_t OutputFiles = 0;
    std::size_t LargestOutput = 0;
};

CFootprint Measure(const std::string& runLog) {
    CFootprint footprint;
    const std::string history = qx_test::ReadText(HistoryPathFor(runLog));
    footprint.HistoryBytes = history.size();
    footprint.Records = static_cast<std::size_t>(std::count(history.begin(), history.end(), '\n'));
    const std::string outputs = OutputDirectoryFor(runLog);
    if (DIR* listing = opendir(outputs.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st {};
            if (stat((outputs + "/" + entry->d_name).c_str(), &st) == 0) {
                ++footprint.OutputFiles;
                footprint.LargestOutput =
                    std::max(footprint.LargestOutput, static_cast<std::size_t>(st.st_size));
            }
        }
        closedir(listing);
    }
    return footprint;
}

void BM_TenThousandRunsStayWithinBounds(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    const std::string loud(80 * 1024, 'x');
    CFootprint footprint;
    for (auto _ : state) {
        state.PauseTiming();
        qx_test::CTempDirectory work;
        const std::string runLog = work.File("qx_sched.log");
        CRunHistory history;
        state.ResumeTiming();
        for (int run = 0; run < runs; ++run) {
            CRunRecord record{1765634700000 + run * 60000LL,      1500, RunEnd::Exited, run % 4, {},
                              "Event " + std::to_string(run % 50)};
            const int fd = history.CreateOutputFile(runLog, record.Output);
            if (fd >= 0) {
                const std::string& text = run % 10 == 0 ? loud : record.Event;
                [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
                history.TrimOutput(fd);
                close(fd);
            }
            history.Append(runLog, record);
        }
        state.PauseTiming();
        footprint = Measure(runLog);
        state.ResumeTiming();
    }
    const CHistoryLimits limits;
    state.counters["records"] = static_cast<double>(footprint.Records);
    state.counters["history_KiB"] = static_cast<double>(footprint.HistoryBytes) / 1024.0;
    state.counters["outputs"] = static_cast<double>(footprint.OutputFiles);
    state.counters["largest_output_KiB"] = static_cast<double>(footprint.LargestOutput) / 1024.0;
    state.counters["per_run_us"] = benchmark::Counter(
        static_cast<double>(runs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The bounds: twice what a compaction keeps (50 events of 20 runs) plus the slack of
    // 1000 records; the outputs a compaction keeps plus those of the runs since (at most
    // OutputFiles); each output cut to 64 KiB.
    const std::size_t keptRecords = std::min<std::size_t>(50 * limits.RunsPerEvent, limits.Records);
    const std::size_t keptOutputs =
        std::min<std::size_t>(50 * limits.OutputsPerEvent, limits.OutputFiles);
    if (footprint.Records > 2 * keptRecords + 1000 ||
        footprint.OutputFiles > keptOutputs + limits.OutputFiles + 1 ||
        footprint.LargestOutput > limits.OutputBytes)
        state.SkipWithError("the history or its outputs outgrew their bounds");
}

// One start of /bin/true, its output file made and its run handed to the recorder (which
// records it on its own thread), against the bare start.
void BM_StartRecorded(benchmark::State& state) {
    const bool recorded = state.range(0) != 0;
    qx_test::CTempDirectory work;
    const std::string runLog = work.File("qx_sched.log");
    CRunHistory history;
    CRunRecorder recorder(history, nullptr);
    for (auto _ : state) {
        CProcessStartOptions options;
        CRunStart run;
        if (recorded) {
            run = recorder.Prepare("Probe", runLog);
            options.OutputFd = run.OutputFd;
            options.KeepEndStatus = true;
        }
        const auto result = StartProcess("/bin/true", {}, 0, {}, options);
        if (recorded)
            recorder.Started(std::move(run), result);
        state.PauseTiming();
        if (!recorded)
            WaitForStartedChild(result.ProcessId, 5000);
        else
            recorder.WaitUntilRecorded(5000);
        state.ResumeTiming();
    }
}

// What recording adds to the starting thread alone: the output file made before the start and
// the run handed over after it (here a run that did not start, which the recorder's thread
// then records).
void BM_RecordingStepsOfAStart(benchmark::State& state) {
    qx_test::CTempDirectory work;
    const std::string runLog = work.File("qx_sched.log");
    CRunHistory history;
    CRunRecorder recorder(history, nullptr);
    CProcessStartResult notStarted;
    notStarted.ErrorCode = ENOENT;
    for (auto _ : state) {
        CRunStart run = recorder.Prepare("Probe", runLog);
        recorder.Started(std::move(run), notStarted);
        state.PauseTiming();
        recorder.WaitUntilRecorded(5000);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_RecordingStepsOfAStart)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TenThousandRunsStayWithinBounds)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_StartRecorded)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
