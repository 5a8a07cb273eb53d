#pragma once

#include "uninstall_resources.h"

#include <memory>
#include <string>

class CMainFrame;
class CQXUninstDoc;
class CQXUninstView;

// The uninstaller application: start-up checks (the program file's integrity, administrator
// rights), then the document, the main window and the view, which runs the sequence.
class CQXUninstApp {
public:
    CQXUninstApp();
    ~CQXUninstApp();
    CQXUninstApp(const CQXUninstApp&) = delete;
    CQXUninstApp& operator=(const CQXUninstApp&) = delete;

    // Start-up for the program file at `programPath`; false when the program is to end (the
    // message has been shown).
    bool InitInstance(const std::string& programPath);

    CMainFrame* Frame() const { return MainFrame.get(); }
    CQXUninstView* View() const { return MainView; }

private:
    CUninstallResources Resources;
    std::unique_ptr<CQXUninstDoc> Document;
    std::unique_ptr<CMainFrame> MainFrame;
    CQXUninstView* MainView = nullptr;
};

// True when the program runs with administrator rights: effective user id 0.
bool IsAdministrator();
