#include "resource_tables.h"

namespace {

constexpr unsigned kChecked = QXSCHUI_MENU_CHECKED;

// Menu 2: the editor's main menu. Texts carry "&" before the mnemonic and, after a tab,
// the shortcut shown; the pop-up menu of the event list takes the texts up to the tab.
constexpr QxSchuiMenuItem kMainMenu[] = {
    {0, 0, "&File", 0},
    {1, 57600, "&New...\tCtrl+N", 0},
    {1, 57601, "&Open...\tCtrl+O", 0},
    {1, 57603, "&Save\tCtrl+S", 0},
    {1, 32802, "Save &As...", 0},
    {1, 0, nullptr, 0},
    {1, 32801, "&Check Schedule...", 0},
    {1, 0, nullptr, 0},
    {1, 57616, "Recent File", QXSCHUI_MENU_RECENT_FILES},
    {1, 0, nullptr, 0},
    {1, 57665, "E&xit", 0},
    {0, 0, "&Edit", 0},
    {1, 57635, "Cu&t\tCtrl+X", 0},
    {1, 57634, "&Copy\tCtrl+C", 0},
    {1, 57637, "&Paste...\tCtrl+V", 0},
    {0, 0, "E&vent", 0},
    {1, 32787, "&New Event...\tIns", 0},
    {1, 32788, "&Edit Event...", 0},
    {1, 32789, "&Delete\tDel", 0},
    {1, 0, nullptr, 0},
    {1, 32780, "E&nable", 0},
    {1, 32781, "D&isable", 0},
    {0, 0, "&View", 0},
    {1, 59392, "&Toolbar", kChecked},
    {1, 59393, "&Status Bar", kChecked},
    {1, 32775, "Tool T&ips", kChecked},
    {1, 0, nullptr, 0},
    {1, 32790, "&Font...", 0},
    {1, 0, nullptr, 0},
    {1, 32791, "&Run Log", 0},
    {1, 32792, "Run Log &Location...", 0},
    {1, 0, nullptr, 0},
    {1, 32772, "&Options...", 0},
    {0, 0, "&Help", 0},
    {1, 32793, "&Help on the Schedule Editor\tF1", 0},
    {1, 32794, "Help &Contents", 0},
    {1, 57666, "Help &Index", 0},
    {1, 57668, "&Using Help", 0},
    {1, 0, nullptr, 0},
    {1, 57664, "&About Quorvex Schedule Editor...", 0},
};

// Accelerators 2, the keys of the main window.
constexpr QxSchuiAccelerator kMainAccelerators[] = {
    {57600, "Ctrl+N"}, {57601, "Ctrl+O"}, {57603, "Ctrl+S"}, {57635, "Ctrl+X"}, {57634, "Ctrl+C"},
    {57637, "Ctrl+V"}, {32787, "Ins"},    {32789, "Del"},    {57670, "F1"},     {57669, "Shift+F1"},
};

} // namespace

std::span<const QxSchuiMenuItem> FindMenu(unsigned id) {
    if (id == 2)
        return kMainMenu;
    return {};
}

std::span<const QxSchuiAccelerator> FindAccelerators(unsigned id) {
    if (id == 2)
        return kMainAccelerators;
    return {};
}
