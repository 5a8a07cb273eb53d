#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// Message box types and results, by the numbers the editor's code uses.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal message box with the buttons and icon of `type` and returns the button
// chosen (IDOK, IDCANCEL, IDYES, ...). The caption defaults to the application title.
// Every text shown is also written to the standard error, so that a program without a
// visible screen still says why it stopped.
int ShowMessage(const std::string& text, unsigned type, const std::string& caption = {});
// The same with the text of string resource `stringId`.
int ShowMessage(unsigned stringId, unsigned type);

// Runs a dialog modally and returns its result code (what done() was given).
int RunModal(QDialog& dialog);

// Asks for a file with the file dialog: title, filter in the "text|pattern|...||" form of
// the string resources, starting directory. Empty when cancelled.
std::optional<std::string> AskFileName(const std::string& title, const std::string& filter,
                                       const std::string& directory, QWidget* parent);

// One message box that was shown while a CModalAnswers was installed.
struct CShownMessage {
    std::string Text;
    std::string Caption;
    unsigned Type = 0;
};

// Answers the program's modal boxes and dialogs in place of a user, in the order they come:
// installed by tests (one at a time), it records every message box and answers it with the
// next queued answer, hands each modal dialog to the next queued function (which drives its
// real widgets and presses a button), and answers each file dialog with the next queued
// path. A box with no answer queued gets its default button and is counted as unanswered;
// a dialog with no function queued, or one the function left open, is cancelled.
class CModalAnswers {
public:
    CModalAnswers();
    ~CModalAnswers();
    CModalAnswers(const CModalAnswers&) = delete;
    CModalAnswers& operator=(const CModalAnswers&) = delete;

    // The installed answers, or null.
    static CModalAnswers* Current();

    std::deque<int> Messages;
    std::deque<std::function<void(QDialog&)>> Dialogs;
    std::deque<std::optional<std::string>> Files;

    // Run for each message box as it is shown, before it is answered (a test changes the
    // world there, as a user would before choosing Retry).
    std::function<void(const CShownMessage&)> OnMessage;

    std::vector<CShownMessage> Shown;
    std::vector<QString> DialogsShown; // window titles
    std::vector<std::string> FileTitles;
    int Unanswered = 0;

private:
    CModalAnswers* Previous = nullptr;
};
