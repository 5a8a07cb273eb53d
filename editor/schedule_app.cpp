/*
 * Starts and ends the editor application. InitInstance loads the resource library, checks the
 * program's own files, picks and vets the schedule file, and makes the working copy before it
 * builds the document and then the frame; ExitInstance releases these. One global pointer gives
 * other code the live application object. ConnectDocument routes the document's signals for path
 * changes, cancelled loads and outdated captions to the recent-file list, StartupResult and the
 * caption. The recent-file list is read and written through one section of the settings library.
 */
#include "schedule_app.h"

#include "about_dialog.h"
#include "edited_schedule.h"
#include "file_copy.h"
#include "framework/dialog.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resources.h"
#include "locale_date_time.h"
#include "main_frame.h"
#include "resource_ids.h"
#include "schedule_doc.h"
#include "schedule_view.h"
#include "startup_paths.h"

#include "clock.h"
#include "companion_files.h"
#include "resource_library.h"
#include "schedule_file.h"
#include "suite_files.h"
#include "system_paths.h"

#include "qx_sch32.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <cerrno>
#include <initializer_list>
#include <unistd.h>

#ifndef QX_VERSION_TEXT
#define QX_VERSION_TEXT ""
#endif

namespace {

CScheduleApp* gApp = nullptr;

constexpr const char* kResourceLibrary = "libqx_schui.so";
constexpr const char* kSettingsLibrary = "libqx_sch32.so";
constexpr const char* kProgramFile = "qx_sched";
constexpr const char* kRecentSection = "Recent File List";
constexpr std::size_t kRecentFiles = 4;

// Trailing spaces are stripped, so a stored "a.sch  " comes back as "a.sch".
std::string ReadRecent(const std::string& key) {
    char buffer[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kRecentSection, key.c_str(), buffer);
    std::string value = buffer;
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

// True only when the settings library reports a nonzero result.
bool WriteRecent(const std::string& key, const std::string& value) {
    return Scheduler_WriteINIString(kRecentSection, key.c_str(), value.c_str()) != 0;
}

// A message text with its "%s" places filled in order.
std::string WithArguments(std::string text, std::initializer_list<std::string> arguments) {
    for (const std::string& argument : arguments) {
        const auto place = text.find("%s");
        if (place != std::string::npos)
            text.replace(place, 2, argument);
    }
    return text;
}

} // namespace

// Makes this object the one Instance returns; the recent list keeps kRecentFiles entries through
// ReadRecent and WriteRecent.
CScheduleApp::CScheduleApp() : Recent(kRecentFiles, ReadRecent, WriteRecent) {
    gApp = this;
}

// ExitInstance may already have run; the global is cleared only while it still names this object.
CScheduleApp::~CScheduleApp() {
    ExitInstance();
    if (gApp == this)
        gApp = nullptr;
}

CScheduleApp* CScheduleApp::Instance() {
    return gApp;
}

// Lets each start-up step end with a single return StopWith(...).
bool CScheduleApp::StopWith(const std::string& text) {
    ShowMessage(text, MB_OK | MB_ICONSTOP);
    return false;
}

bool CScheduleApp::InitInstance(const std::vector<std::string>& arguments) {
    // The resource library: every text, menu and dialog of the editor.
    if (!CResources::Instance().Load(kResourceLibrary)) {
        // No resource text exists yet, so this message is a literal.
        ShowMessage(std::string("Error loading file '") + kResourceLibrary +
                        "'. Quorvex Schedule Editor will terminate.",
                    MB_OK | MB_ICONSTOP, "Quorvex Scheduler");
        return false;
    }
    // Lets ExitInstance unload only what was loaded.
    LoadedResources = true;
    Title = CResources::Instance().String(2);

    // The program's own files must be whole: the program and the suite's libraries it uses.
    ProgramDirectory = ::ProgramDirectory();
    for (const std::string& path :
         {ProgramDirectory + "/" + kProgramFile, SuiteLibraryPath(kSettingsLibrary),
          SuiteLibraryPath(kResourceLibrary)}) {
        // A zero result means the file failed the check, and start-up stops naming that path.
        if (Scheduler_CheckFileIntegrity(path.c_str()) == 0)
            return StopWith(path + " " + CResources::Instance().String(63054));
    }

    const std::string programPath = ProgramDirectory + "/" + kProgramFile;
    unsigned short major = 0;
    unsigned short minor = 0;
    // These numbers are read from the program file and feed the About box.
    GetVersionMagic(programPath.c_str(), &major, &minor);
    VersionMajor = major;
    VersionMinor = minor;

    if (HasAboutSwitch(arguments))
        ShowAbout();

    // The schedule file to edit.
    SchedulePath =
        ChooseSchedulePath(FindFileArgument(arguments), QDir::currentPath().toStdString(),
                           WindowsDirectory(), FileExists);
    // A schedule file that another user could have written (or its directory, or the way to
    // it), or one that cannot be read, is said so with the reason before anything is made
    // of it: the editor would otherwise show, and save back, another user's events as yours.
    std::string refusal;
    // The descriptor is only a test and is closed at once. A missing file (ENOENT) goes on to be
    // offered for creation below; any other failure stops start-up with the reason.
    if (const int fd = OpenTrustedFile(SchedulePath, refusal); fd >= 0)
        ::close(fd);
    else if (errno != ENOENT)
        return StopWith(WithArguments(CResources::Instance().String(QxStr::ScheduleNotUsable),
                                      {SchedulePath, refusal}));
    // Nor is a file that holds no schedule at all taken in: its text would be lost.
    if (IsNotAScheduleFile(SchedulePath))
        return StopWith(
            WithArguments(CResources::Instance().String(QxStr::ScheduleNotUsable),
                          {SchedulePath, "it has no sections: it is not a schedule file"}));
    if (!FileExists(SchedulePath)) {
        const std::string question = SchedulePath + " " + CResources::Instance().String(63056);
        // Any answer but Yes ends start-up without a further message.
        if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        if (!CreateScheduleFile(SchedulePath))
            return StopWith(CResources::Instance().String(63057));
    }

    // The private working copy that every change goes to first.
    std::string error;
    // Every change goes to this copy first, so without it start-up stops, naming the temporary
    // directory and the error.
    if (!Working.Create(SchedulePath, error))
        return StopWith(WithArguments(CResources::Instance().String(QxStr::NoWorkingCopy),
                                      {CWorkingCopy::TemporaryDirectory(), error}));
    WorkingCopyPath = Working.Path();

    HelpPath = CHelp::Directory().toStdString();
    CHelp::SetContext(150);

    if (GetWindowsPlatform() != QXSCH32_PLATFORM_NO_MESSAGES && qApp != nullptr)
        qApp->setStyleSheet("QDialog { background-color: rgb(192, 192, 192); color: black; }");

    // Read before the frame is built, because the File menu is given Recent.Files() below.
    Recent.Load();

    // The document, frame and view; creating the document loads the events.
    Doc = std::make_unique<CScheduleDoc>(SchedulePath, WorkingCopyPath);
    // Connected before Reload, so a load the user cancels sets StartupResult, which is checked
    // right after.
    ConnectDocument(*Doc);
    Doc->Schedule().NoteScheduleRead();
    Doc->Reload();
    if (!StartupResult)
        return false;
    MainFrame = std::make_unique<CMainFrame>(*this);
    Doc->UpdateAllViews();
    // A chosen recent file is opened only while a document exists.
    MainFrame->SetRecentFiles(Recent.Files(), [this](const std::string& path) {
        if (Doc)
            Doc->OpenSchedule(path);
    });
    SetMainCaption(true);
    MainFrame->RefreshPanes();
    MainFrame->ShowAsPlaced();
    return StartupResult;
}

// The frame goes before the document it shows. The recent list is saved only when start-up got as
// far as a working copy; clearing the path keeps a second call from saving it again.
void CScheduleApp::ExitInstance() {
    MainFrame.reset();
    Doc.reset();
    if (!WorkingCopyPath.empty()) {
        Recent.Save();
        WorkingCopyPath.clear();
    }
    Working.Remove();
    if (LoadedResources)
        CResources::Instance().Unload();
    LoadedResources = false;
}

void CScheduleApp::ConnectDocument(CScheduleDoc& document) {
    connect(&document, &CScheduleDoc::ScheduleFileSet, this, [this](const std::string& path) {
        SchedulePath = path;
        AddToRecentFiles(path);
    });
    connect(&document, &CScheduleDoc::LoadCancelled, this, [this] { StartupResult = false; });
    connect(&document, &CScheduleDoc::CaptionOutdated, this, [this] { SetMainCaption(true); });
}

// The File menu is refreshed only once the frame exists; during start-up InitInstance sets it
// itself.
void CScheduleApp::AddToRecentFiles(const std::string& path) {
    Recent.Add(path);
    if (MainFrame)
        MainFrame->SetRecentFiles(Recent.Files(), [this](const std::string& file) {
            if (Doc)
                Doc->OpenSchedule(file);
        });
}

void CScheduleApp::SetMainCaption(bool force) {
    // Compares the date, hour and minute of the last build. After a build at 14:05:10, an unforced
    // call at 14:05:50 returns early, while one at 14:06:00 rebuilds.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(CurrentTime());
    const bool sameMinute = CaptionBuilt && now.date() == CaptionTime.date() &&
                            now.time().hour() == CaptionTime.time().hour() &&
                            now.time().minute() == CaptionTime.time().minute();
    if (!force && sameMinute)
        return;
    CaptionBuilt = true;
    CaptionTime = now;
    std::string dateTime = FormatLocaleDateTime(CurrentTime(), ReadIntlSettings(),
                                                CResources::Instance().Lines(61903));
    // Spaces at the end of the locale format are trimmed before the path is appended.
    while (!dateTime.empty() && dateTime.back() == ' ')
        dateTime.pop_back();
    CaptionText = QString::fromStdString(Title + " - " + dateTime + " [" + SchedulePath + "]");
    // A schedule file that may not be written says so before anyone tries to change it.
    if (Doc && FileExists(SchedulePath) && !Doc->IsScheduleWritable())
        CaptionText += CResources::Instance().Text(QxStr::ReadOnlyMark);
    if (MainFrame)
        MainFrame->setWindowTitle(CaptionText);
}

void CScheduleApp::ShowAbout() {
    // Combines the build's version text, which is empty when none is defined, with the numbers
    // read from the program file.
    CAboutDialog about(CAboutDialog::VersionText(QX_VERSION_TEXT, VersionMajor, VersionMinor),
                       MainFrame.get());
    about.DoModal();
}
