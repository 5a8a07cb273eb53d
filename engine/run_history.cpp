/*
 * Keeps a history of finished runs beside each run log, in <stem>.history with one tab-separated
 * line per run, and the captured output of kept runs as files in <stem>.output. Free functions
 * format, parse, read and print records. CRunHistory appends under Lock, keeping per-history
 * counts in Files that are read from the file on first use and decide when Compact rewrites the
 * history to what KeptRuns allows and deletes outputs no kept run names; other members create,
 * remove and bound the output files.
 */
#include "run_history.h"

#include "ascii_text.h"
#include "companion_files.h"
#include "event_keywords.h"
#include "file_replace.h"
#include "local_time.h"
#include "write_all.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// Indexed by RunEnd: formatting writes kEndWords[End] and parsing casts the found index back, so
// the order must follow the enum.
constexpr std::string_view kEndWords[] = {"EXIT", "SIGNAL", "NOSTART", "UNKNOWN"};

// Above this many records appended since the last compaction, at the least, a history is
// compacted again.
constexpr std::size_t kCompactionSlack = 1000;

// Strips ".log" from the file name only: "/w/qx_sched.log" gives "/w/qx_sched", while a name that
// is just ".log" or ends otherwise, like "notes.txt", is kept whole.
std::string StemOf(const std::string& runLogPath) {
    const std::size_t slash = runLogPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    if (runLogPath.size() > nameAt + 4 && runLogPath.ends_with(".log"))
        return runLogPath.substr(0, runLogPath.size() - 4);
    return runLogPath;
}

template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The next field up to a tab, taken off the front of `rest`; false when there is no tab.
bool TakeField(std::string_view& rest, std::string_view& field) {
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos)
        return false;
    field = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return true;
}

// An output file's name as the engine makes them: digits and one '-', nothing that could
// lead out of the output directory.
bool IsOutputName(std::string_view name) {
    // Digits and '-' only, under 64 characters, so no '/' or '..' can lead outside the output
    // directory.
    return !name.empty() && name.size() < 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    });
}

// Opens a file for reading without following a link at its last component and without
// blocking on a planted pipe; only a regular file is read. -1 with errno set otherwise.
int OpenRegularForReading(int directoryFd, const char* path) {
    const int fd = ::openat(directoryFd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Only lines ending in '\n' count, so a torn last line is dropped; a line ParseRunRecord refuses
// is skipped rather than failing the read. Names match without case, and an empty name keeps every
// record.
std::vector<CRunRecord> ParseRecords(std::string_view text, std::string_view eventName) {
    std::vector<CRunRecord> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break; // a torn last line
        auto record = ParseRunRecord(text.substr(0, end + 1));
        text.remove_prefix(end + 1);
        if (record && (eventName.empty() || SameNoCase(record->Event, eventName)))
            records.push_back(std::move(*record));
    }
    return records;
}

// The output directory beside the history in `directory`, opened (made when missing) and
// judged as the history's own directory is. -1 when it cannot be used.
int OpenOutputDirectory(const CFileDirectory& directory, const std::string& name, bool create) {
    // An existing directory is reused (EEXIST); it is then opened without following a link and
    // refused unless DirectoryRefusal returns nothing against it and the effective user owns it.
    if (create && ::mkdirat(directory.Descriptor(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(directory.Descriptor(), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (!DirectoryRefusal(fd, name).empty() || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole regular file at `path` into `text`. False with "<path>: <reason>" in
// `error` when it cannot; `missing` tells a file that is not there.
bool ReadRegularFile(const std::string& path, std::string& text, bool& missing,
                     std::string& error) {
    const CDescriptor fd(OpenRegularForReading(AT_FDCWD, path.c_str()));
    // True only when the open failed with ENOENT; a file that is there but not regular fails with
    // EINVAL and is not missing.
    missing = !fd.IsValid() && errno == ENOENT;
    const bool read = fd.IsValid() && ReadAll(fd.Get(), text);
    const int readError = errno;
    if (!read)
        error = path + ": " + std::strerror(readError);
    return read;
}

} // namespace

std::string HistoryPathFor(const std::string& runLogPath) {
    return StemOf(runLogPath) + ".history";
}

std::string OutputDirectoryFor(const std::string& runLogPath) {
    return StemOf(runLogPath) + ".output";
}

// Fields: start, duration, end word, code, output name (empty when none is kept), then the event
// name, as in "5000\t210\tEXIT\t3\t\tbackup\n". The name comes last so a tab in it is harmless:
// ParseRunRecord takes five fields by tab and keeps the rest.
std::string FormatRunRecord(const CRunRecord& record) {
    std::string line = std::to_string(record.StartMs) + "\t" + std::to_string(record.DurationMs) +
                       "\t" + std::string(kEndWords[static_cast<int>(record.End)]) + "\t" +
                       std::to_string(record.Code) + "\t" + record.Output + "\t";
    // A line break in a name would split one record into two lines.
    for (const char c : record.Event)
        line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line.push_back('\n');
    return line;
}

// Gives nullopt for a line without its newline, a missing field, a number that is not whole, an
// unknown end word, an improper output name or a negative duration.
std::optional<CRunRecord> ParseRunRecord(std::string_view line) {
    if (!line.ends_with('\n'))
        return std::nullopt;
    line.remove_suffix(1);
    CRunRecord record;
    std::string_view start, duration, end, code, output;
    if (!TakeField(line, start) || !TakeField(line, duration) || !TakeField(line, end) ||
        !TakeField(line, code) || !TakeField(line, output))
        return std::nullopt;
    if (!ParseNumber(start, record.StartMs) || !ParseNumber(duration, record.DurationMs) ||
        !ParseNumber(code, record.Code) || record.DurationMs < 0)
        return std::nullopt;
    const auto word = std::find(std::begin(kEndWords), std::end(kEndWords), end);
    if (word == std::end(kEndWords))
        return std::nullopt;
    record.End = static_cast<RunEnd>(word - std::begin(kEndWords));
    if (!output.empty() && !IsOutputName(output))
        return std::nullopt;
    record.Output = output;
    record.Event = line;
    return record;
}

// Code means what the end says: an exit code, a signal number named by strsignal, or an errno
// value for a program that did not start.
std::string RunResultText(const CRunRecord& record) {
    switch (record.End) {
    case RunEnd::Exited:
        return "exit " + std::to_string(record.Code);
    case RunEnd::Signalled: {
        const char* name = ::strsignal(record.Code);
        return "signal " + std::to_string(record.Code) + " (" + (name ? name : "unknown") + ")";
    }
    case RunEnd::NotStarted:
        return std::string("not started (") + std::strerror(record.Code) + ")";
    case RunEnd::Unknown:
        break;
    }
    return "ended (status unknown)";
}

// 210 ms gives "0.21 s", 125000 ms "2 min 05 s", 3725000 ms "1 h 02 min"; above a minute the parts
// are cut, not rounded.
std::string DurationText(std::int64_t milliseconds) {
    char text[48];
    const std::int64_t seconds = milliseconds / 1000;
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(milliseconds) / 1000.0);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

std::string StartText(std::int64_t startMs) {
    const auto fields = BreakLocalTime(static_cast<TimeValue>(startMs / 1000));
    if (!fields)
        return "?";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", fields->Year, fields->Month,
                  fields->Day, fields->Hour, fields->Minute, fields->Second);
    return text;
}

std::optional<std::vector<CRunRecord>>
ReadRunHistory(const std::string& historyPath, std::string_view eventName, std::string& error) {
    std::string text;
    bool missing = false;
    // A history that does not exist yet is an empty list, not an error; any other failure gives
    // nullopt with `error` set.
    if (!ReadRegularFile(historyPath, text, missing, error))
        return missing ? std::optional(std::vector<CRunRecord>{}) : std::nullopt;
    return ParseRecords(text, eventName);
}

std::optional<std::string> ReadRunOutput(const std::string& runLogPath, const CRunRecord& record,
                                         std::string& error) {
    if (record.Output.empty() || !IsOutputName(record.Output)) {
        error = "no output is kept for this run";
        return std::nullopt;
    }
    std::string text;
    bool missing = false;
    if (!ReadRegularFile(OutputDirectoryFor(runLogPath) + "/" + record.Output, text, missing,
                         error))
        return std::nullopt;
    return text;
}

std::vector<CRunRecord> KeptRuns(const std::vector<CRunRecord>& records,
                                 const CHistoryLimits& limits) {
    // From the newest back: count each event's runs (names compared without case).
    std::unordered_map<std::string, std::size_t> seen;
    std::vector<CRunRecord> kept;
    std::size_t outputs = 0;
    // Walks newest first and stops at limits.Records kept runs. `newer` counts later runs of the
    // same event; at RunsPerEvent or more the run is dropped, and a kept run keeps its output only
    // when newer is below OutputsPerEvent and fewer than OutputFiles outputs are kept. With
    // RunsPerEvent 2 and A1 B1 A2 A3, A1 goes, leaving A2 B1 A3 after the reverse.
    for (auto at = records.rbegin(); at != records.rend() && kept.size() < limits.Records; ++at) {
        const std::string key = LowerAsciiText(at->Event);
        const std::size_t newer = seen[key]++;
        if (newer >= limits.RunsPerEvent)
            continue;
        CRunRecord record = *at;
        if (!record.Output.empty()) {
            if (newer < limits.OutputsPerEvent && outputs < limits.OutputFiles)
                ++outputs;
            else
                record.Output.clear();
        }
        kept.push_back(std::move(record));
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

CRunHistory::CRunHistory(CHistoryLimits limits) : Limit(limits) {}

int CRunHistory::CreateOutputFile(const std::string& runLogPath, std::string& name) {
    const CFileDirectory directory(HistoryPathFor(runLogPath));
    if (!directory.IsValid())
        return -1;
    const int outputDirectory =
        OpenOutputDirectory(directory, NameOf(OutputDirectoryFor(runLogPath)), true);
    if (outputDirectory < 0)
        return -1;
    int fd = -1;
    // Names are "<seconds since the epoch>-<counter>". O_EXCL refuses a name already taken and the
    // next counter is tried, up to 100 times; any other error stops. On failure `name` is emptied
    // and -1 returned; on success the caller owns the descriptor.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::uint64_t number = ++OutputCounter;
        name = std::to_string(::time(nullptr)) + "-" + std::to_string(number);
        fd = ::openat(outputDirectory, name.c_str(),
                      O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    ::close(outputDirectory);
    if (fd < 0)
        name.clear();
    return fd;
}

void CRunHistory::RemoveOutput(const std::string& runLogPath, const std::string& name) {
    if (!IsOutputName(name))
        return;
    const CFileDirectory directory(HistoryPathFor(runLogPath));
    const int outputDirectory =
        directory.IsValid()
            ? OpenOutputDirectory(directory, NameOf(OutputDirectoryFor(runLogPath)), false)
            : -1;
    if (outputDirectory < 0)
        return;
    ::unlinkat(outputDirectory, name.c_str(), 0);
    ::close(outputDirectory);
}

bool CRunHistory::Append(const std::string& runLogPath, const CRunRecord& record) {
    const std::string historyPath = HistoryPathFor(runLogPath);
    const CFileDirectory directory(historyPath);
    if (!directory.IsValid())
        return false;
    // Held across the state and the write, so appends through this object neither interleave lines
    // nor race the counts.
    std::lock_guard lock(Lock);
    CFileState& state = Files[historyPath];
    const int dir = directory.Descriptor();
    const std::string& name = directory.FileName();
    if (!state.Known) {
        // The first record of this engine's life: count what the file holds, and note a
        // line torn by a crash, which the next write ends first.
        std::string text;
        const CDescriptor fd(OpenRegularForReading(dir, name.c_str()));
        if (fd.IsValid())
            ReadAll(fd.Get(), text);
        state.Records = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        state.AfterCompaction = state.Records;
        state.NeedsLineEnd = !text.empty() && text.back() != '\n';
        state.Known = true;
    }
    // Created with the run log's mode, as the run log itself is created when it is missing.
    struct stat runLog {};
    const int mode = ::stat(runLogPath.c_str(), &runLog) == 0 ? (runLog.st_mode & 0666) : 0644;
    std::string why;
    const int fd = OpenForAppendIn(dir, name, mode, historyPath, why);
    if (fd < 0)
        return false;
    std::string line = FormatRunRecord(record);
    if (state.NeedsLineEnd)
        line.insert(0, "\n");
    const bool written = WriteAll(fd, line);
    ::close(fd);
    if (!written)
        return false;
    state.NeedsLineEnd = false;
    ++state.Records;
    if (!record.Output.empty())
        ++state.NewOutputs;
    // Compacts when the history has more than doubled since the last compaction and grown by over
    // kCompactionSlack lines (from 300 it waits past 1300, from 2000 past 4000), or when more new
    // outputs exist than OutputFiles. A failed compaction does not undo the append.
    if ((state.Records > 2 * state.AfterCompaction &&
         state.Records > state.AfterCompaction + kCompactionSlack) ||
        state.NewOutputs > Limit.OutputFiles)
        Compact(runLogPath, historyPath, state, why);
    return true;
}

bool CRunHistory::Compact(const std::string& runLogPath, const std::string& historyPath,
                          CFileState& state, std::string& error) {
    const CFileDirectory directory(historyPath);
    if (!directory.IsValid())
        return false;
    std::string text;
    {
        const CDescriptor fd(
            OpenRegularForReading(directory.Descriptor(), directory.FileName().c_str()));
        if (!fd.IsValid() || !ReadAll(fd.Get(), text))
            return false;
    }
    // Lines that do not parse, a torn last line among them, are not carried over.
    const std::vector<CRunRecord> all = ParseRecords(text, {});
    const std::vector<CRunRecord> kept = KeptRuns(all, Limit);
    std::string compacted;
    std::unordered_set<std::string> keptOutputs;
    for (const auto& record : kept) {
        compacted += FormatRunRecord(record);
        if (!record.Output.empty())
            keptOutputs.insert(record.Output);
    }
    CReplacement replacement;
    replacement.Text = compacted;
    replacement.NewMode = 0644;
    // The counts change only once the replacement is done, so after a failed compaction the
    // trigger is still met and it is tried again at the next append.
    if (ReplaceFile(directory, replacement, error) != ReplaceOutcome::Done)
        return false;
    state.Records = kept.size();
    state.AfterCompaction = kept.size();
    state.NewOutputs = 0;
    // The outputs of the runs that went, or that keep no output now, go with them.
    const int outputDirectory =
        OpenOutputDirectory(directory, NameOf(OutputDirectoryFor(runLogPath)), false);
    if (outputDirectory >= 0) {
        // Only output names found in the old records are removed; a file no record names stays.
        for (const auto& record : all)
            if (!record.Output.empty() && !keptOutputs.contains(record.Output))
                ::unlinkat(outputDirectory, record.Output.c_str(), 0);
        ::close(outputDirectory);
    }
    return true;
}

void CRunHistory::TrimOutput(int fd) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) <= Limit.OutputBytes)
        return;
    std::string tail(Limit.OutputBytes, '\0');
    const off_t from = st.st_size - static_cast<off_t>(Limit.OutputBytes);
    const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
    if (got != static_cast<ssize_t>(tail.size()))
        return;
    // The descriptor appends; the tail goes back to the front through a second one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int front = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
    if (front < 0)
        return;
    if (::pwrite(front, tail.data(), tail.size(), 0) == static_cast<ssize_t>(tail.size())) {
        [[maybe_unused]] const int truncated = ::ftruncate(front, static_cast<off_t>(tail.size()));
    }
    ::close(front);
}

// Frees disk space while keeping the length: past 4 × OutputBytes, with more than 2 × OutputBytes
// + 64 KiB allocated, all but roughly the last 2 × OutputBytes is punched out, rounded down to
// 4096. KEEP_SIZE leaves the length and so an appending writer's offset unchanged, and holes read
// as zeros. The allocation test leaves an already punched file alone until 64 KiB more is written.
void CRunHistory::BoundRunningOutput(int fd) const {
    struct stat st {};
    const auto kept = static_cast<off_t>(Limit.OutputBytes);
    if (::fstat(fd, &st) != 0 || st.st_size <= 4 * kept || st.st_blocks * 512 <= 2 * kept + 65536)
        return;
    // With OutputBytes 65536 and a size of 1000000: 1000000 − 131072 = 868928, rounded down to
    // 868352.
    const off_t punch = (st.st_size - 2 * kept) & ~static_cast<off_t>(4095);
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, punch);
}
