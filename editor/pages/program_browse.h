#pragma once

#include <optional>
#include <string>

class QWidget;

// A program chosen with the program file dialog: its path, and the folder it lies in.
struct CProgramFile {
    std::string Command;
    std::string Directory;
};

// Asks for a program with the file dialog of the program browse buttons (title and filter
// of the resources, starting in the current directory); empty when cancelled.
std::optional<CProgramFile> AskProgramFile(QWidget* parent);
