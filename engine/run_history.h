#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The record of every finished run of an event, kept beside the run log. The run log says
// "ran" or "failed to run" as the event's LogAction asks; the history says, for every run,
// when it started, how long it ran and how it ended, and the program's output is kept with
// it. Both are bounded: the last runs of each event are kept, older ones go.
//
// The history is a text file, one record a line, appended to by the engine alone (one write
// per record) and compacted now and then by an atomic rewrite: a crash leaves at most a torn
// last line, which readers skip and the next append closes. The output of a run is a file
// of its own in a directory beside it.

// How a run ended.
enum class RunEnd {
    Exited,     // Code is the exit status
    Signalled,  // Code is the signal that ended it
    NotStarted, // Code is the system error that kept it from starting
    Unknown,    // it ended, but its status was taken by another wait
};

struct CRunRecord {
    // Start, in milliseconds since 1970-01-01 00:00:00 UTC.
    std::int64_t StartMs = 0;
    std::int64_t DurationMs = 0;
    RunEnd End = RunEnd::Unknown;
    int Code = 0;
    // The output file's name in the output directory; empty when none is kept.
    std::string Output;
    std::string Event;

    // Ended with exit status 0.
    bool Succeeded() const { return End == RunEnd::Exited && Code == 0; }
};

// How much is kept.
struct CHistoryLimits {
    std::size_t RunsPerEvent = 20;
    // Outputs are kept for the newest runs of each event, and no more files than this overall.
    std::size_t OutputsPerEvent = 3;
    std::size_t OutputFiles = 256;
    // Records of all events together (events deleted long ago go this way).
    std::size_t Records = 20000;
    // The tail of a run's standard output and error that is kept.
    std::size_t OutputBytes = 64 * 1024;
};

// The history file and the output directory that go with the run log at `runLogPath`: its
// name without a ".log" ending, plus ".history" and ".output" (qx_sched.log gives
// qx_sched.history and qx_sched.output/).
std::string HistoryPathFor(const std::string& runLogPath);
std::string OutputDirectoryFor(const std::string& runLogPath);

// One record as its line (with the line end), and back. A line that is not a whole record
// (torn by a crash, or not ours) gives nothing.
std::string FormatRunRecord(const CRunRecord& record);
std::optional<CRunRecord> ParseRunRecord(std::string_view line);

// How the run ended in words: "exit 0", "exit 3", "signal 9 (Killed)", "not started (No
// such file or directory)", "ended (status unknown)".
std::string RunResultText(const CRunRecord& record);
// A duration as people read it: "0.21 s", "3 min 05 s", "2 h 01 min".
std::string DurationText(std::int64_t milliseconds);
// The start in local time, "2026-12-13 14:05:00".
std::string StartText(std::int64_t startMs);

// The records of the history file at `historyPath`, oldest first; `eventName`, when not
// empty, keeps only that event's (compared without regard to case, as event names are). A
// missing file is an empty history; a file that cannot be read gives nothing, with `error`.
std::optional<std::vector<CRunRecord>>
ReadRunHistory(const std::string& historyPath, std::string_view eventName, std::string& error);

// The output kept for `record` of the history beside `runLogPath`; empty with `error` when
// none is kept or it cannot be read.
std::optional<std::string> ReadRunOutput(const std::string& runLogPath, const CRunRecord& record,
                                         std::string& error);

// Which of `records` (oldest first) a compaction keeps, and which keep their output: the
// newest RunsPerEvent of each event and Records overall; outputs of the newest
// OutputsPerEvent of each event, OutputFiles overall. The records kept, oldest first, with
// Output emptied where it is not kept.
std::vector<CRunRecord> KeptRuns(const std::vector<CRunRecord>& records,
                                 const CHistoryLimits& limits);

// The engine's writer of histories: appends records and output files, and compacts a history
// when it has grown to twice what it held after its last compaction (at least 1000 records
// more), or when OutputFiles runs with output have been added since, so that the history and
// the outputs stay bounded at an amortised cost of one rewrite per many runs.
// Used from several threads of the engine at once.
class CRunHistory {
public:
    explicit CRunHistory(CHistoryLimits limits = {});

    // A new output file for a run of the history beside `runLogPath`, readable by its owner
    // only, in the output directory (made when missing). The descriptor (the caller closes
    // it) and its name in `name`; -1 when the directory cannot be used safely.
    int CreateOutputFile(const std::string& runLogPath, std::string& name);

    // Removes the output file `name` of a run that never started.
    void RemoveOutput(const std::string& runLogPath, const std::string& name);

    // Appends `record` to the history beside `runLogPath` (created with the run log's mode
    // when missing) and compacts it when due. False when it could not be written.
    bool Append(const std::string& runLogPath, const CRunRecord& record);

    const CHistoryLimits& Limits() const { return Limit; }

    // Keeps the last Limits().OutputBytes of the output file `fd` once its run has ended.
    void TrimOutput(int fd) const;
    // While its run goes on, frees the disk blocks of an output file that has grown far past
    // what will be kept (the file keeps its length; the blocks before the kept tail read as
    // zeros), so a program that prints without end cannot fill the disk.
    void BoundRunningOutput(int fd) const;

private:
    struct CFileState {
        bool Known = false;
        std::size_t Records = 0;
        std::size_t AfterCompaction = 0;
        // Records with an output appended since the last compaction.
        std::size_t NewOutputs = 0;
        bool NeedsLineEnd = false;
    };
    bool Compact(const std::string& runLogPath, const std::string& historyPath, CFileState& state,
                 std::string& error);

    CHistoryLimits Limit;
    std::mutex Lock;
    std::unordered_map<std::string, CFileState> Files;
    // Names output files; taken without the lock, which a compaction may hold for a while,
    // so that a start never waits for one.
    std::atomic<std::uint64_t> OutputCounter = 0;
};
