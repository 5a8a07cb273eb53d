#pragma once

// The figures of a benchmark program for the one table scripts/figures.sh prints. The
// program's reporter keeps the real time per iteration of every repetition of every
// benchmark; at its end the program names its rows (a subject and the references it is
// measured against, all run in the same process) and, when QX_FIGURES names a file, appends
// one line per subject and reference to it:
//
//   <section> TAB <row> TAB subject|reference TAB <label> TAB <unit> TAB <samples>
//
// with the samples separated by spaces. bench/minute_latency.sh writes the same lines for
// the figures of the running engine; the table printer makes the statistics for all alike.

#include "profile_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx_bench {

// The plain parse most reading rows are measured against: the whole file read and parsed
// once, as the profile layer does before it answers anything.
inline void PlainParse(const std::string& path) {
    CProfileFile file(path);
    benchmark::DoNotOptimize(file.ReadSectionNames());
}

// The name a benchmark run is kept under: its function name and its arguments
// ("BM_IdlePass/1000"), without the repetition and time-type parts of the full name.
inline std::string FigureKey(const benchmark::BenchmarkReporter::Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// The console's table (in colour on a terminal only), plus the seconds per iteration of
// every repetition, by FigureKey. Runs that failed (SkipWithError) leave no sample, so their
// rows show none.
class CFigureReporter : public benchmark::ConsoleReporter {
public:
    CFigureReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                Seconds[FigureKey(run)].push_back(run.GetAdjustedRealTime() /
                                                  benchmark::GetTimeUnitMultiplier(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> Seconds;
};

enum class FigureUnit { Milliseconds, Microseconds };

// One row of the table: a subject and the references it is measured against, each a label
// and the FigureKey of its benchmark.
struct CFigureRow {
    std::string Section;
    std::string SubjectLabel;
    std::string Subject;
    std::vector<std::pair<std::string, std::string>> References;
    FigureUnit Unit = FigureUnit::Milliseconds;
};

// Appends the rows to the file QX_FIGURES names; does nothing without it.
inline void WriteFigures(const CFigureReporter& reporter, const std::vector<CFigureRow>& rows) {
    const char* target = std::getenv("QX_FIGURES");
    if (target == nullptr || *target == '\0')
        return;
    std::FILE* out = std::fopen(target, "a");
    if (out == nullptr) {
        std::perror(target);
        return;
    }
    for (const CFigureRow& row : rows) {
        const bool micro = row.Unit == FigureUnit::Microseconds;
        const auto line = [&](const char* role, const std::string& label, const std::string& key) {
            std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t", row.Section.c_str(), row.SubjectLabel.c_str(),
                         role, label.c_str(), micro ? "us" : "ms");
            const auto found = reporter.Seconds.find(key);
            if (found != reporter.Seconds.end())
                for (std::size_t i = 0; i < found->second.size(); ++i)
                    std::fprintf(out, "%s%.6g", i == 0 ? "" : " ",
                                 found->second[i] * (micro ? 1e6 : 1e3));
            std::fputc('\n', out);
        };
        line("subject", row.SubjectLabel, row.Subject);
        for (const auto& [label, key] : row.References)
            line("reference", label, key);
    }
    std::fclose(out);
}

// The main of a benchmark program whose figures need nothing but its rows: runs the
// benchmarks the command line selects, then writes the rows.
inline void RunWithFigures(int& argc, char** argv, const std::vector<CFigureRow>& rows) {
    benchmark::Initialize(&argc, argv);
    CFigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    WriteFigures(reporter, rows);
    benchmark::Shutdown();
}

} // namespace qx_bench
