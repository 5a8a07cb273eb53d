#pragma once

#include <string>
#include <string_view>

// Text from a schedule file (an event's name, its command line, the run log's path) is
// input, and it meets terminals: on the engine's console, in the run log that `tail -f`
// passes on, in the system log, in a message to a user's terminal, in the editor's echo of
// its message boxes. An escape sequence in it would drive the terminal (move the cursor,
// rewrite what is shown, set the title). ShownText gives the text as it may be shown:
// well-formed UTF-8 stays as it is, and each control character (C0, DEL, the C1 controls
// U+0080 to U+009F, which some terminals obey like escape sequences) and each byte that is
// not part of well-formed UTF-8 is shown as kNotShown, so the reader sees that something
// was there.

inline constexpr char kNotShown = '?';

enum class LineBreaks {
    // One line of a console, a log or a record: line breaks and tabs are shown as kNotShown
    // too, so the text cannot split one line into two.
    Shown,
    // Text of several lines for a stream: a line break (LF or CR LF) is written as LF; tabs
    // stay.
    Kept,
    // Text of several lines written straight to a terminal device: a line break is written
    // as CR LF; tabs stay.
    CrLf,
};

std::string ShownText(std::string_view text, LineBreaks breaks = LineBreaks::Shown);
