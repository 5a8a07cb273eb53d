#pragma once

// The resource library of the suite: every text and user-interface resource of the
// editor and the engine's few texts, addressed by number. Loaded by name at run time
// (see platform/resource_library.h); the functions below are its exported interface.
// Everything handed out is static data of the library: valid while it stays loaded.

#ifdef __cplusplus
extern "C" {
#endif

#define QXSCHUI_EXPORT __attribute__((visibility("default")))

// Copies string resource `id` into `buffer` (at most size - 1 characters and a NUL), as
// the original platform's LoadString does. Returns the number of characters copied, or 0
// when there is no such string (the buffer then holds an empty text when size > 0).
QXSCHUI_EXPORT int QxSchui_LoadString(unsigned id, char* buffer, int size);

// One item of a menu, in a flat list: Level 0 items are the entries of the menu bar,
// Level 1 items belong to the last Level 0 item before them. An item with Command 0 and
// no text is a separator; Text may carry "&" before the mnemonic and a tab before the
// shortcut shown. Flags: QXSCHUI_MENU_CHECKED shows a check mark at start.
#define QXSCHUI_MENU_CHECKED 1u
#define QXSCHUI_MENU_RECENT_FILES 2u /* place of the recently used files */
typedef struct QxSchuiMenuItem {
    int Level;
    unsigned Command;
    const char* Text;
    unsigned Flags;
} QxSchuiMenuItem;

// Menu `id`: its items and their count; null (count 0) when there is no such menu.
QXSCHUI_EXPORT const QxSchuiMenuItem* QxSchui_LoadMenu(unsigned id, int* count);

// One accelerator: the command and its key in the portable text form ("Ctrl+S", "Del").
typedef struct QxSchuiAccelerator {
    unsigned Command;
    const char* Key;
} QxSchuiAccelerator;

QXSCHUI_EXPORT const QxSchuiAccelerator* QxSchui_LoadAccelerators(unsigned id, int* count);

// Control kinds of a dialog layout.
enum QxSchuiControlKind {
    QXSCHUI_LABEL = 0,      // static text
    QXSCHUI_EDIT = 1,       // single-line edit
    QXSCHUI_MULTI_EDIT = 2, // multi-line edit
    QXSCHUI_BUTTON = 3,     // push button
    QXSCHUI_DEFAULT_BUTTON = 4,
    QXSCHUI_CHECK = 5,      // check box
    QXSCHUI_RADIO = 6,      // radio button; QXSCHUI_GROUP starts a new group
    QXSCHUI_DROP_LIST = 7,  // drop-down list; Text holds its fixed items, one a line
    QXSCHUI_COMBO = 8,      // drop-down combo box with an edit
    QXSCHUI_LIST = 9,       // list box
    QXSCHUI_GROUP_BOX = 10, // frame with a title
    QXSCHUI_ICON = 11,      // the program's icon
};

// Style bits of a control.
#define QXSCHUI_GROUP 1u        // first radio button of a group
#define QXSCHUI_DISABLED 2u     // created disabled
#define QXSCHUI_HIDDEN 4u       // created hidden
#define QXSCHUI_MULTI_SELECT 8u // list box with extended selection
#define QXSCHUI_READ_ONLY 16u   // edit that cannot be typed into
#define QXSCHUI_CENTER 32u      // static text centred in its place

// One control of a dialog layout: its number (the object name of the widget made from
// it), kind, text and place in dialog units (a quarter of the average character width
// across, an eighth of the character height down).
typedef struct QxSchuiControl {
    unsigned Id;
    int Kind;
    const char* Text;
    int X, Y, Width, Height;
    unsigned Style;
} QxSchuiControl;

typedef struct QxSchuiDialog {
    unsigned Id;
    const char* Caption;
    int Width, Height;
    const QxSchuiControl* Controls;
    int ControlCount;
} QxSchuiDialog;

// Dialog layout `id`, or null.
QXSCHUI_EXPORT const QxSchuiDialog* QxSchui_LoadDialog(unsigned id);

// Image kinds.
#define QXSCHUI_BITMAP 2u
#define QXSCHUI_ICON_IMAGE 3u
#define QXSCHUI_CURSOR 1u

// Image `id` of `kind` as XPM data (a null-ended array of lines), or null. A cursor's hot
// spot is given in `hotX`, `hotY` (both may be null). The tool-bar bitmap is one strip of
// 16 x 15 pixel buttons side by side.
QXSCHUI_EXPORT const char* const* QxSchui_LoadImage(unsigned kind, unsigned id, int* hotX,
                                                    int* hotY);

#ifdef __cplusplus
}
#endif
