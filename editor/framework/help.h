#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Help by context number: one HTML page per context in the help directory beside the
// program ("help/150.html"), opened with the desktop's URL opener. The program keeps one
// current context that dialogs and pages set while they are shown and that context help
// opens.
class CHelp {
public:
    // The help directory: the program's directory + "/help", or $QX_HELP_DIR when set.
    static QString Directory();
    // The page of one context.
    static QString PagePath(std::uint16_t context);
    // Opens the page of `context`; false when the page is missing or cannot be opened.
    static bool Open(std::uint16_t context);

    static std::uint16_t Context();
    static void SetContext(std::uint16_t context);
};

// While installed (by tests), help pages are recorded here instead of being opened.
class CHelpRecorder {
public:
    CHelpRecorder();
    ~CHelpRecorder();
    CHelpRecorder(const CHelpRecorder&) = delete;
    CHelpRecorder& operator=(const CHelpRecorder&) = delete;
    static CHelpRecorder* Current();

    std::vector<std::uint16_t> Opened;

private:
    CHelpRecorder* Previous = nullptr;
};
