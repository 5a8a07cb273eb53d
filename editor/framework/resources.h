#pragma once

#include "resource_library.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <map>
#include <string>
#include <vector>

struct QxSchuiDialog;
struct QxSchuiMenuItem;
struct QxSchuiAccelerator;

// The editor's access to the resource library: strings, menus, accelerators, dialog
// layouts and images by number. One object for the program, loaded at start-up; every
// text the editor shows comes from here.
class CResources {
public:
    // The program's one set of resources.
    static CResources& Instance();

    // Loads the library by file name (beside the program first). False when it cannot be
    // loaded or lacks the resource interface.
    bool Load(const std::string& fileName = "libqx_schui.so");
    void Unload();
    bool IsLoaded() const { return Library.IsLoaded(); }

    // String `id` (empty when missing), as UTF-8 and as a QString.
    std::string String(unsigned id) const;
    QString Text(unsigned id) const { return QString::fromStdString(String(id)); }
    // The lines of a list string; a final line break is added first when missing, and
    // each complete line is one item.
    std::vector<std::string> Lines(unsigned id) const;

    const QxSchuiMenuItem* Menu(unsigned id, int& count) const;
    const QxSchuiAccelerator* Accelerators(unsigned id, int& count) const;
    const QxSchuiDialog* Dialog(unsigned id) const;
    // Images; null pixmaps when missing.
    QPixmap Bitmap(unsigned id) const;
    QIcon Icon(unsigned id) const;
    QCursor Cursor(unsigned id) const;

private:
    QPixmap Image(unsigned kind, unsigned id, int* hotX, int* hotY) const;

    CResourceLibrary Library;
    using MenuFunction = const QxSchuiMenuItem* (*)(unsigned, int*);
    using AcceleratorFunction = const QxSchuiAccelerator* (*)(unsigned, int*);
    using DialogFunction = const QxSchuiDialog* (*)(unsigned);
    using ImageFunction = const char* const* (*)(unsigned, unsigned, int*, int*);
    MenuFunction MenuEntry = nullptr;
    AcceleratorFunction AcceleratorEntry = nullptr;
    DialogFunction DialogEntry = nullptr;
    ImageFunction ImageEntry = nullptr;
};
