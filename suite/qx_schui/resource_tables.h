#pragma once

#include "qx_schui.h"

#include <span>

// The library's tables beside the string table, each looked up by number; an empty span
// or null when there is no such resource.
std::span<const QxSchuiMenuItem> FindMenu(unsigned id);
std::span<const QxSchuiAccelerator> FindAccelerators(unsigned id);
const QxSchuiDialog* FindDialog(unsigned id);

// XPM data of an image, with the hot spot of a cursor.
struct CImageResource {
    unsigned Kind;
    unsigned Id;
    const char* const* Xpm;
    int HotX;
    int HotY;
};
const CImageResource* FindImage(unsigned kind, unsigned id);
