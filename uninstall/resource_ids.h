#pragma once

// The uninstaller's resource numbers: its icon, strings and dialogs, and the controls the code
// addresses. Its resources are its own (uninstall_resources.cpp), not the editor's library.
namespace QxUninstRes {

inline constexpr unsigned MainFrame = 128; // the icon and the window title string
inline constexpr unsigned ApplicationTitle = 57344;

inline constexpr unsigned IntegrityFailed = 59142;
inline constexpr unsigned NotAdministrator = 59143;
inline constexpr unsigned NoFileList = 59144;
inline constexpr unsigned FileNotDeleted = 59145;
inline constexpr unsigned GroupNotDeleted = 59146;
inline constexpr unsigned RestartFailed = 59147;

inline constexpr unsigned ConfirmDialog = 102;
inline constexpr unsigned CompleteDialog = 129;
inline constexpr unsigned IncompleteDialog = 130;
inline constexpr unsigned OptionsDialog = 131;
inline constexpr unsigned RestartDialog = 6456;

} // namespace QxUninstRes

namespace QxUninstCtl {

inline constexpr unsigned DeleteDirectory = 1000;
inline constexpr unsigned RemoveFromPath = 1001;
inline constexpr unsigned RestartIcon = 3;

} // namespace QxUninstCtl
