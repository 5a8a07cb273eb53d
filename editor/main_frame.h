#pragma once

#include "framework/frame_window.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <optional>
#include <string>
#include <utility>

class QLabel;
class CScheduleApp;
class CScheduleView;
class CToolTipBar;

// The editor's main window: menu, tool bar with tips, status bar with the message, key
// indicator, read-only, date and time panes, and the view. Its placement and bars come from
// "WindowDefaults" and go back there when it is destroyed. It shows the run log, sets where
// the engine writes it, and routes the help commands. Closing it runs the document's save
// prompt.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    explicit CMainFrame(CScheduleApp& app);
    // Writes the placement and the bars' settings.
    ~CMainFrame() override;

    CScheduleView* View() const { return ViewWidget; }
    CToolTipBar* ToolBar() const { return Tools; }
    // Shows the window as the settings placed it (maximised or normal).
    void ShowAsPlaced();
    // Fills the date and time panes from the clock, the read-only pane from the file and
    // the last-run pane from the selected event's history.
    void RefreshPanes();
    // The texts of the date and time panes: the current date and time as the locale writes
    // it, split before the time; nothing when the text cannot be split.
    static std::optional<std::pair<std::string, std::string>> StatusPanes();

    // The run-log viewer: "txt" of "Extensions" in the system profile up to its first blank,
    // "xdg-open" when there is none.
    static std::string RunLogViewer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void RegisterCommands();
    void RestorePlacement();
    void SavePlacement();
    void WatchScheduleFile();
    void OnViewRunLog();
    void OnRunLogLocation();
    void RefreshLastRun();

    CScheduleApp& App;
    CScheduleView* ViewWidget = nullptr;
    CToolTipBar* Tools = nullptr;
    QLabel* ReadOnlyPane = nullptr;
    // The selected event's last run, at a glance: a pane rather than a seventh column of
    // the list, whose six stored column widths stay as they are.
    QLabel* LastRunPane = nullptr;
    QLabel* DatePane = nullptr;
    QLabel* TimePane = nullptr;
    QTimer CaptionTimer;
    QFileSystemWatcher ScheduleWatcher;
    QString WatchedSchedule; // the schedule path the watcher follows
    bool StartMaximized = false;
    bool Minimized = false;
};
