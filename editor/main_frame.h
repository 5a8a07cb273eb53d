#pragma once

#include "framework/frame_window.h"

#include <QTimer>

class QLabel;
class QToolBar;
class CScheduleApp;
class CScheduleView;

// The editor's main window: menu, tool bar, status bar with the date and time panes, and
// the view. Closing it runs the document's save prompt; the caption is refreshed by a
// timer.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    explicit CMainFrame(CScheduleApp& app);

    CScheduleView* View() const { return ViewWidget; }
    QToolBar* ToolBar() const { return Tools; }
    // Fills the date and time panes from the document and updates the commands' state.
    void OnIdle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void RegisterCommands();

    CScheduleApp& App;
    CScheduleView* ViewWidget = nullptr;
    QToolBar* Tools = nullptr;
    QLabel* DatePane = nullptr;
    QLabel* TimePane = nullptr;
    QTimer CaptionTimer;
    QTimer IdleTimer;
    bool Minimized = false;
};
