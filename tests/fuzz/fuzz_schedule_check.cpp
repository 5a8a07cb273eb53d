// Feeds arbitrary bytes to the schedule check as the text of a schedule file, and the same
// bytes, as a file, to the schedule file's own reader: the check must never fail on any
// input, every problem must name a line of the text, and the events the check says would
// run must be exactly the events the reader reads without rejecting them.

#include "fuzz_directory.h"
#include "schedule_check.h"
#include "schedule_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "schedule check fuzz failed: %s\n", what);
        std::abort();
    }
}

// Lines as the reader counts them: ended by LF, CRLF or a lone CR.
std::size_t LineCount(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t pos = 0; pos < text.size(); ++lines) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = FuzzDirectory() + "/fuzz.sdf";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CScheduleCheck check = CheckScheduleText(text, 1800000000);
    const std::size_t lines = LineCount(text);
    for (const CScheduleProblem& problem : check.Problems)
        Check(problem.Line <= lines, "a problem names a line of the text");
    Check(std::is_sorted(check.Problems.begin(), check.Problems.end(),
                         [](const CScheduleProblem& a, const CScheduleProblem& b) {
                             return a.Line < b.Line;
                         }),
          "the problems come in line order");

    // A byte-order mark is the reader's to take or not; the rest must agree.
    if (text.starts_with("\xEF\xBB\xBF"))
        return 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::size_t read = 0;
    {
        CScheduleFile file;
        file.Open(path);
        CScheduleEvent event;
        bool ok = false;
        while (file.ReadNextEvent(event, ok))
            read += ok ? 1 : 0;
    }
    Check(read == check.Events, "the check counts the events the reader reads");
    return 0;
}
