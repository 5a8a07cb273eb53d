#pragma once

#include "framework/recent_file_list.h"
#include "working_copy.h"

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScheduleDoc;
class CMainFrame;

// The editor application: start-up (resource library, integrity check of the program's
// files, the schedule file to edit and its working copy), the values every other part of
// the editor reads, the main window's caption, the About box, and the clean-up at exit.
class CScheduleApp : public QObject {
    Q_OBJECT
public:
    CScheduleApp();
    ~CScheduleApp() override;

    // The one application object while it lives.
    static CScheduleApp* Instance();

    // Start-up in order; false when it stopped (the message is shown) or the user cancelled
    // loading. `arguments` are the command-line arguments without the program name.
    bool InitInstance(const std::vector<std::string>& arguments);
    // Clean-up at exit: the document's settings, the working copy, the resource library.
    void ExitInstance();

    // The main caption: title, " - ", the date and time, " [", the schedule path, "]".
    // Rebuilt when forced, the first time, or when the minute has changed since the last.
    void SetMainCaption(bool force);
    QString Caption() const { return CaptionText; }

    // The About box (dialog 100).
    void ShowAbout();

    // Application-wide values.
    std::string SchedulePath;
    std::string WorkingCopyPath;
    std::string ProgramDirectory;
    std::string HelpPath;
    std::string Title;
    std::uint16_t VersionMajor = 0;
    std::uint16_t VersionMinor = 0;
    bool StartupResult = true;

    CScheduleDoc* Document() const { return Doc.get(); }
    CMainFrame* Frame() const { return MainFrame.get(); }
    CRecentFileList& RecentFiles() { return Recent; }
    // Adds a path to the recently used files and shows the list in the File menu.
    void AddToRecentFiles(const std::string& path);

    // Follows the document's signals: a new schedule path (the caption's path and the
    // recently used files), a load the user stopped (the start-up result), a file command
    // that ended (the caption rebuilt).
    void ConnectDocument(CScheduleDoc& document);

    // Replaces the working copy by a new one (tests).
    CWorkingCopy& WorkingCopy() { return Working; }

private:
    bool StopWith(const std::string& text);

    CWorkingCopy Working;
    CRecentFileList Recent;
    std::unique_ptr<CScheduleDoc> Doc;
    std::unique_ptr<CMainFrame> MainFrame;
    QString CaptionText;
    QDateTime CaptionTime;
    bool CaptionBuilt = false;
    bool LoadedResources = false;
};
