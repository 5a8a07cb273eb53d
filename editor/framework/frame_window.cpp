/*
 * Turns menu and accelerator resources into QActions keyed by command number and routes their
 * triggers through Execute to the handlers registered with OnCommand. MakeAction keeps one action
 * per command, whichever of LoadMenu, the accelerators or OnCommand asks first. UpdateCommands
 * then asks each update handler for its state and writes it onto that shared action.
 */
#include "frame_window.h"

#include "resource_source.h"

#include "qx_schui.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

CFrameWnd::CFrameWnd(QWidget* parent) : QMainWindow(parent) {}

QAction* CFrameWnd::MakeAction(unsigned command, const QString& text) {
    // The first caller creates the action and sets its text; later callers get that action
    // unchanged, whatever text they pass.
    auto it = Actions.find(command);
    if (it != Actions.end())
        return it->second;
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(command));
    // The command's resource text is split at line breaks: the first piece is the status-bar
    // prompt, and the second is the tooltip, with the menu text used when there is no second
    // piece.
    const QStringList prompt = FrameworkResources().Text(command).split('\n');
    action->setStatusTip(prompt.value(0));
    action->setToolTip(prompt.value(1, text));
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    Actions[command] = action;
    return action;
}

void CFrameWnd::LoadMenu(unsigned id) {
    int count = 0;
    const QxSchuiMenuItem* items = FrameworkResources().Menu(id, count);
    QMenu* current = nullptr;
    for (int i = 0; i < count; ++i) {
        const QxSchuiMenuItem& item = items[i];
        const QString text = QString::fromUtf8(item.Text != nullptr ? item.Text : "");
        // Level 0 items open a new top menu; deeper items that come before the first one have no
        // menu and are dropped.
        if (item.Level == 0) {
            current = menuBar()->addMenu(text);
            connect(current, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
            continue;
        }
        if (current == nullptr)
            continue;
        if (item.Command == 0) {
            current->addSeparator();
            continue;
        }
        MenuTexts[item.Command] = item.Text != nullptr ? item.Text : "";
        if ((item.Flags & QXSCHUI_MENU_RECENT_FILES) != 0) {
            RecentMenu = current;
            // The recent-files item becomes a hidden separator that marks where SetRecentFiles
            // inserts its entries.
            RecentPlace = current->addSeparator();
            RecentPlace->setVisible(false);
            continue;
        }
        // The shortcut after the tab is shown by the key that the accelerators give.
        QAction* action = MakeAction(item.Command, text.section('\t', 0, 0));
        if ((item.Flags & QXSCHUI_MENU_CHECKED) != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        current->addAction(action);
    }
    const QxSchuiAccelerator* keys = FrameworkResources().Accelerators(id, count);
    for (int i = 0; i < count; ++i) {
        // An accelerator reuses the menu's action when there is one. Adding the action to the
        // window lets its window-wide shortcut fire even when no menu holds it, and the check
        // keeps it from being added twice.
        QAction* action = MakeAction(keys[i].Command, QString());
        action->setShortcut(QKeySequence(QString::fromUtf8(keys[i].Key)));
        action->setShortcutContext(Qt::WindowShortcut);
        if (!action->associatedObjects().contains(this))
            addAction(action);
    }
}

void CFrameWnd::OnCommand(unsigned command, Handler handler, UpdateHandler update) {
    Commands[command] = {std::move(handler), std::move(update)};
    MakeAction(command, QString());
}

bool CFrameWnd::Execute(unsigned command) {
    auto it = Commands.find(command);
    if (it == Commands.end() || !it->second.Execute)
        return false;
    // The update handler gates execution, so a key or a test cannot run a command whose menu item
    // would be grayed.
    if (it->second.Update) {
        CCmdUI state;
        it->second.Update(state);
        if (!state.Enabled)
            return false;
    }
    it->second.Execute();
    UpdateCommands();
    return true;
}

void CFrameWnd::UpdateCommands() {
    // A command nobody carries out is grayed, as the framework does.
    for (auto& [command, action] : Actions)
        if (Commands.find(command) == Commands.end())
            action->setEnabled(false);
    for (auto& [command, entry] : Commands) {
        QAction* action = Action(command);
        // A command without an update handler keeps its action's current state. The action's own
        // checked state seeds CCmdUI, so a handler that sets only Enabled does not clear the
        // check.
        if (action == nullptr || !entry.Update)
            continue;
        CCmdUI state;
        state.Checked = action->isChecked();
        entry.Update(state);
        action->setEnabled(state.Enabled);
        if (action->isCheckable())
            action->setChecked(state.Checked);
    }
}

QAction* CFrameWnd::Action(unsigned command) const {
    auto it = Actions.find(command);
    return it != Actions.end() ? it->second : nullptr;
}

std::string CFrameWnd::MenuText(unsigned command) const {
    auto it = MenuTexts.find(command);
    return it != MenuTexts.end() ? it->second : std::string();
}

void CFrameWnd::SetRecentFiles(const std::vector<std::string>& paths,
                               std::function<void(const std::string&)> open) {
    for (QAction* action : RecentActions)
        delete action;
    RecentActions.clear();
    if (RecentMenu == nullptr)
        return;
    QAction* before = RecentPlace;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // For example, paths "a.sch" and "b.sch" give "&1 a.sch" and "&2 b.sch", named 57616 and
        // 57617. Each is inserted before the marker, so they stay in order above it.
        const QString text = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(paths[i]));
        auto* action = new QAction(text, RecentMenu);
        action->setObjectName(QString::number(57616 + i));
        const std::string path = paths[i];
        connect(action, &QAction::triggered, this, [open, path] { open(path); });
        RecentMenu->insertAction(before, action);
        RecentActions.push_back(action);
    }
    RecentPlace->setVisible(!paths.empty());
}
