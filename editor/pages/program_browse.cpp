/*
 * Asks for a program file and splits its path into the command and its folder.
 */
#include "pages/program_browse.h"

#include "framework/modal.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

#include <QDir>

std::optional<CProgramFile> AskProgramFile(QWidget* parent) {
    const auto path = AskFileName(FrameworkResources().String(QxStr::ProgramBrowseTitle),
                                  FrameworkResources().String(QxStr::ProgramBrowseFilter),
                                  QDir::currentPath().toStdString(), parent);
    if (!path)
        return std::nullopt;
    CProgramFile file{*path, {}};
    // The folder is everything before the last slash: /usr/bin/tool gives /usr/bin, /tool gives
    // "/", and a path without a slash leaves the folder empty.
    if (const auto slash = file.Command.rfind('/'); slash != std::string::npos)
        file.Directory = slash == 0 ? std::string("/") : file.Command.substr(0, slash);
    return file;
}
