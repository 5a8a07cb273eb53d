#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QTextBrowser;
class QToolButton;

// Help by context number: one HTML page per context in the help directory ("help/150.html"
// beside the program, or in the suite's data directory when installed). A page opens in the desktop's browser (through its URL opener)
// when there is one; where there is none, or starting it fails, it opens in the program's
// own help window. A context without a page opens the contents page there. Help never does
// nothing: with no page at all a message says where the help was looked for. The program
// keeps one current context that dialogs and pages set while they are shown and that
// context help opens.
class CHelp {
public:
    // The help directory: $QX_HELP_DIR when set, else the suite's data "help" (suite_files.h).
    static QString Directory();
    // The page of one context.
    static QString PagePath(std::uint16_t context);
    // The page shown when a context has none.
    static constexpr std::uint16_t kContentsContext = 100;
    // Shows the page of `context` (or the contents); false when the help directory holds
    // neither and only a message could be shown.
    static bool Open(std::uint16_t context);
    // Shows `page` in the program's own help window, making the window when needed.
    static void ShowInWindow(const QString& page);
    // The program's own help window, or null while it was never needed.
    static class CHelpWindow* Window();

    static std::uint16_t Context();
    static void SetContext(std::uint16_t context);
};

// The program's own help window: the pages with their links, Back, Forward and Contents.
class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    void ShowPage(const QString& page);
    QTextBrowser* Browser() const { return Pages; }

private:
    QTextBrowser* Pages;
    QToolButton* Back;
    QToolButton* Forward;
};

// While installed (by tests), the contexts of the help pages shown are recorded here instead
// of being opened.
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
