/*
 * Checks the program file's integrity and then the effective user, and only when both pass builds
 * the document, frame and view, then shows the frame and updates the views.
 */
#include "qxuninst_app.h"

#include "main_frame.h"
#include "qxuninst_view.h"
#include "resource_ids.h"

#include "modal.h"
#include "program_stamp.h"

#include <unistd.h>

bool IsAdministrator() {
    return geteuid() == 0;
}

CQXUninstApp::CQXUninstApp() {
    Resources.Install();
}

CQXUninstApp::~CQXUninstApp() {
    // The frame goes first, and the view it parents goes with it, before the document that view
    // refers to.
    MainFrame.reset();
    Document.reset();
    // The resources are taken out of the framework only when they are still the installed set.
    if (&FrameworkResources() == &Resources)
        SetFrameworkResources(nullptr);
}

bool CQXUninstApp::InitInstance(const std::string& programPath) {
    if (!SelfTestProgramFile(programPath).Passed) {
        ShowMessage(programPath + Resources.String(QxUninstRes::IntegrityFailed),
                    MB_OK | MB_ICONSTOP);
        return false;
    }
    if (!IsAdministrator()) {
        ShowMessage(QxUninstRes::NotAdministrator, MB_OK | MB_ICONSTOP);
        return false;
    }
    Document = std::make_unique<CQXUninstDoc>();
    MainFrame = std::make_unique<CMainFrame>();
    MainView = new CQXUninstView(*Document, programPath, MainFrame.get());
    MainFrame->setCentralWidget(MainView);
    MainFrame->show();
    Document->UpdateAllViews();
    return true;
}
