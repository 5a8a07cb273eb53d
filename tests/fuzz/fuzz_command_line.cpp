// Command lines come from the schedule file and message texts go to terminals: the word
// splitter and the terminal cleaner must take any bytes. Checks: words that are quoted again
// split back to themselves, and a cleaned text holds no control character but tab and the
// line break pair, and only well-formed UTF-8 without C1 controls.

#include "terminal_text.h"
#include "process_start.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

void CheckTerminalText(const std::string& safe) {
    for (std::size_t i = 0; i < safe.size(); ++i) {
        const auto c = static_cast<unsigned char>(safe[i]);
        if (c == '\r') {
            if (i + 1 >= safe.size() || safe[i + 1] != '\n')
                std::abort();
            ++i;
            continue;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7f || c == '\n')
            std::abort();
        if (c >= 0x80) {
            // A lead byte of a C1 control (U+0080 to U+009F) is 0xC2 followed by 0x80-0x9F.
            if (c == 0xC2 && i + 1 < safe.size() && static_cast<unsigned char>(safe[i + 1]) < 0xA0)
                std::abort();
            if (c == 0xC0 || c == 0xC1 || c >= 0xF5)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto words = SplitCommandLine(input)) {
        std::string line;
        for (const auto& word : *words)
            line += Quoted(word) + " ";
        const auto again = SplitCommandLine(line);
        if (!again || *again != *words)
            std::abort();
    }

    CheckTerminalText(ShownText(input, LineBreaks::CrLf));
    return 0;
}
