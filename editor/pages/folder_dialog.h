#pragma once

#include "framework/dialog.h"

#include <string>

// The folder choice: a list of the drives, the folders of the current path, and the path
// itself. Choosing a drive goes to its root (or, for the drive that holds the current
// directory, to that directory); double-clicking a folder (or Enter on it) enters it, ".." goes up.
class CFolderDialog : public CDialog {
    Q_OBJECT
public:
    // An empty `path` starts in the current directory.
    CFolderDialog(const std::string& path, QWidget* parent = nullptr);
    // The path as the dialog ended with it.
    const std::string& Path() const { return Chosen; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void ListFolders();
    void Enter(const QString& name);

    std::string Chosen;
};
