/*
 * Puts up the program's message boxes, modal dialogs and file dialogs. While a CModalAnswers is
 * installed, it instead answers them from that object's queues, shows nothing and records what was
 * asked. The installed answers live in one file-wide pointer that the CModalAnswers constructor
 * and destructor push and pop, and ShowMessage, RunModal and AskFileName each check that pointer
 * first. Box types are read by bit groups: the low four bits choose the buttons, the next four the
 * icon, and MB_DEFBUTTON2 the default button. DefaultAnswer serves both the real box and the
 * recorded, unanswered one.
 */
#include "modal.h"

#include "resource_source.h"
#include "terminal_text.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

// The CModalAnswers in force, or null; each newly constructed one keeps the one before it in
// Previous.
CModalAnswers* gAnswers = nullptr;

// The default button of a box type: the first, or the second with MB_DEFBUTTON2.
int DefaultAnswer(unsigned type) {
    // The low four bits select the button set, so MB_YESNO | MB_DEFBUTTON2 (0x104) masks to 4 and
    // gives IDNO; MB_OK and any unknown set fall to IDOK.
    const bool second = (type & MB_DEFBUTTON2) != 0;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNOCANCEL:
        return second ? IDNO : IDYES;
    case MB_YESNO:
        return second ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return second ? IDCANCEL : IDRETRY;
    default:
        return IDOK;
    }
}

// "Text files (*.txt)|*.txt|All files (*)|*||" becomes Qt's "Text files (*.txt);;All
// files (*)", each description taking its pattern when it does not show it.
QString QtFilter(const std::string& filter) {
    // Description and pattern alternate, so the loop takes them in pairs. In the example the split
    // gives six parts with pairs at 0, 2 and 4, and the pair at 4, left by the closing "||", has
    // an empty description and is dropped.
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Qt separates the patterns of one filter with blanks, so "*.doc;*.rtf" becomes "*.doc
        // *.rtf".
        const QString pattern = parts[i + 1].trimmed().replace(';', ' ');
        if (description.isEmpty())
            continue;
        if (!description.contains('('))
            description += " (" + pattern + ")";
        result << description;
    }
    return result.join(";;");
}

} // namespace

// Keeps the answers installed before, so that destroying this one puts them back; installs nest
// like a stack.
CModalAnswers::CModalAnswers() : Previous(gAnswers) {
    gAnswers = this;
}
CModalAnswers::~CModalAnswers() {
    gAnswers = Previous;
}
CModalAnswers* CModalAnswers::Current() {
    return gAnswers;
}

int ShowMessage(const std::string& text, unsigned type, const std::string& caption) {
    std::string title = caption;
    // A missing caption falls back to the source's title and then to a fixed name, so a box never
    // goes out untitled.
    if (title.empty())
        title = FrameworkResources().ApplicationTitle();
    if (title.empty())
        title = "Quorvex Scheduler";
    // Texts carry names from the schedule file: their control characters do not reach the
    // terminal.
    std::fprintf(stderr, "%s: %s\n", ShownText(title).c_str(),
                 ShownText(text, LineBreaks::Kept).c_str());
    // With answers installed no window is made. The box is recorded with its resolved caption, the
    // hook sees it, and the next queued answer is returned as it is, without checking that the
    // type has such a button.
    if (gAnswers != nullptr) {
        gAnswers->Shown.push_back({text, title, type});
        if (gAnswers->OnMessage)
            gAnswers->OnMessage(gAnswers->Shown.back());
        // An empty queue does not fail the call: the box gets the default button a user pressing
        // Enter would get, and the count lets a test notice a box it did not expect.
        if (gAnswers->Messages.empty()) {
            ++gAnswers->Unanswered;
            return DefaultAnswer(type);
        }
        const int answer = gAnswers->Messages.front();
        gAnswers->Messages.pop_front();
        return answer;
    }

    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(title));
    // Plain text whatever it holds: a name with markup in it is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    // Bits 4 to 7 select the icon; zero and unknown values leave the box without one.
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // Pairs each Qt button with the ID returned for it, so one table builds the box, marks its
    // default and turns the pressed button back into an ID.
    struct Button {
        QMessageBox::StandardButton Qt;
        int Id;
    };
    std::vector<Button> buttons;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons standard;
    for (const auto& button : buttons)
        standard |= button.Qt;
    box.setStandardButtons(standard);
    const int defaultId = DefaultAnswer(type);
    for (const auto& button : buttons)
        if (button.Id == defaultId)
            box.setDefaultButton(button.Qt);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& button : buttons)
        if (button.Qt == chosen)
            return button.Id;
    // Closed without a button (Escape, the window manager): Cancel where the box has one.
    for (const auto& button : buttons)
        if (button.Id == IDCANCEL)
            return IDCANCEL;
    // Reached only when a box without Cancel is closed without pressing a button; it then answers
    // with its default, IDOK for a plain box.
    return defaultId;
}

int ShowMessage(unsigned stringId, unsigned type) {
    return ShowMessage(FrameworkResources().String(stringId), type);
}

// Without answers the dialog runs its own event loop. With answers it is shown without blocking,
// so the queued function can work its real controls. The finished signal tells whether that
// function ended the dialog; if not, reject() closes it, which for a CPropertySheet goes through
// OnCancel. The value returned is the code the dialog was done() with.
int RunModal(QDialog& dialog) {
    if (gAnswers == nullptr)
        return dialog.exec();
    gAnswers->DialogsShown.push_back(dialog.windowTitle());
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] { finished = true; });
    dialog.setModal(true);
    dialog.show();
    if (!gAnswers->Dialogs.empty()) {
        auto answer = std::move(gAnswers->Dialogs.front());
        gAnswers->Dialogs.pop_front();
        answer(dialog);
    }
    if (!finished)
        dialog.reject();
    dialog.hide();
    return dialog.result();
}

std::optional<std::string> AskFileName(const std::string& title, const std::string& filter,
                                       const std::string& directory, QWidget* parent) {
    // A queued nullopt stands for the user cancelling, and an empty queue is treated the same way.
    if (gAnswers != nullptr) {
        gAnswers->FileTitles.push_back(title);
        if (gAnswers->Files.empty())
            return std::nullopt;
        auto answer = gAnswers->Files.front();
        gAnswers->Files.pop_front();
        return answer;
    }
    QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(directory),
                       QtFilter(filter));
    // AnyFile accepts names of files that do not exist yet, and with overwrite confirmation off no
    // question is asked when one does exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}
