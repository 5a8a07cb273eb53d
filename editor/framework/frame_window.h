#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMenu;

// The state a command's update handler sets: enabled and checked.
struct CCmdUI {
    bool Enabled = true;
    bool Checked = false;
};

// The framework's main window: the menu of the resource library with its accelerators, and
// commands routed by number. The document, the view and the frame register a handler for
// each command they carry out and, where the command is not always available, an update
// handler that decides whether it is enabled and checked. Every action is named by its
// command number ("57603") so that tests trigger commands as the menu does. A command has
// one action, shared by the menu, the tool bar, the keys and any context menu, so they
// always agree. The states are brought up to date when something that decides them
// changes: after every command, when a menu opens, and on every signal given to
// UpdateCommandsOn (a selection, the document, the file, a bar); nothing polls.
class CFrameWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit CFrameWnd(QWidget* parent = nullptr);

    // Builds the menu bar and the keys from menu and accelerator resource `id`.
    void LoadMenu(unsigned id);

    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CCmdUI&)>;
    void OnCommand(unsigned command, Handler handler, UpdateHandler update = {});

    // Carries out a command as the menu would: false when it is unknown or disabled.
    bool Execute(unsigned command);
    // Runs the update handlers and sets every action's state.
    void UpdateCommands();
    // Brings the commands' states up to date whenever `sender` emits `signal`.
    template <typename Sender, typename Signal>
    void UpdateCommandsOn(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { UpdateCommands(); });
    }
    // The action of a command (menu item, tool-bar button, key), or null.
    QAction* Action(unsigned command) const;
    // The menu text of a command as the resource gives it ("&Save\tCtrl+S").
    std::string MenuText(unsigned command) const;

    // The recently used files shown in the File menu.
    void SetRecentFiles(const std::vector<std::string>& paths,
                        std::function<void(const std::string&)> open);

private:
    struct CCommand {
        Handler Execute;
        UpdateHandler Update;
    };
    QAction* MakeAction(unsigned command, const QString& text);

    std::map<unsigned, CCommand> Commands;
    std::map<unsigned, QAction*> Actions;
    std::map<unsigned, std::string> MenuTexts;
    QMenu* RecentMenu = nullptr;
    QAction* RecentPlace = nullptr;
    std::vector<QAction*> RecentActions;
};
