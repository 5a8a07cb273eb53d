/*
 * Keeps the editor's images as XPM text arrays and finds them by kind and number. Each array is
 * one picture: a header line, one line per colour, one line per pixel row, then a closing null.
 * kImages pairs each array with its kind, number and hot spot. FindImage searches that list for
 * QxSchui_LoadImage, which passes the lines and hot spot on to the caller.
 */
#include "resource_tables.h"

// Images of the editor as XPM data, generated from small drawings: the tool-bar strip
// (bitmap 2: open, save, cut, copy, paste, new event, delete, enable, disable, help),
// the drop-down arrow of the date edits (bitmap 3), the program icon (icon 2) and the
// column-resize cursor of the event list (cursor 103).

namespace {

// The header "160 15 8 1" gives width 160, height 15, eight colours and one character per pixel,
// so the strip holds 160 / 16 = 10 buttons of 16 x 15 pixels. Each pixel row is written as two
// adjacent literals that the compiler joins into one string. Joined, each row must be exactly 160
// characters, and 15 rows must follow the 8 colour lines, or the picture no longer parses. The
// colour None makes "." pixels transparent.
const char* const kToolBar[] = {
    "160 15 8 1",
    ". c None",
    "B c #000080",
    "G c #008000",
    "K c #000000",
    "O c #E0C060",
    "R c #C00000",
    "W c #FFFFFF",
    "Y c #C0C000",
    ".............................................................................................."
    "..................................................................",
    ".................KKKKKKKKKKKKKK.....K.....K.....KKKKKK..............KKKK..........KKKKKKKKKK.."
    "Y.......................................RRRR...........BBBBBB.....",
    "..........YYY....KBBWWWWWWWWBBK.....K.....K.....KWWWWKK..........KKKKYYKKKK.......KWWWWWWWWK."
    "Y.Y..RR.......RR..............G........RR....RR........BB....BB....",
    ".........Y...Y.Y.KBBWWWWWWWWBBK.....K.....K.....KWKKWKWK........KOOKYKKYKOOK......KWRRWWRRWK.."
    "Y....RR.....RR..............GG.......R........R.......BB....BB....",
    "..............YY.KBBWWWWWWWWBBK......K...K......KWWWWKKKKKK.....KOKKKKKKKKOK......KKKKKKKKKK.."
    "......RR...RR..............GG.......R.......RR.R............BB....",
    ".KKK.........YYY.KBBWWWWWWWWBBK......K...K......KWKKKKWWWWKK....KOOOOOOOOOOK......KWWWWWWWWK.."
    ".......RR.RR..............GG........R......RR..R...........BB.....",
    "KYYYKKKKKKK......KBBBBBBBBBBBBK.......K.K.......KWWWWKWKKWKWK...KOOOOKKKKKKKKK....KWKWKWKWWK.."
    "........RRR.........G....GG........R......RR....R.........BB......",
    "KYYYYYYYYYK......KBBBBBBBBBBBBK........K........KWKKKKWWWWKKKK..KOOOOKWWWWWWWKK...KWWWWWWWWK.."
    "........RRR.........GG..GG.........R.....RR.....R........BB.......",
    "KYYYYKKKKKKKKK...KBBKKKKKKKKBBK.......B.B.......KWWWWKWKKKKKWK..KOOOOKWKKKKWWKWK..KWKWKWKWWK.."
    ".......RR.RR.........GGGG..........R....RR......R........BB.......",
    "KYYYKOOOOOOOOOK..KBBKKKKKWWKBBK....BBB...BBB....KKKKKKWWWWWWWK..KOOOOKWWWWWWWKKK..KWWWWWWWWK.."
    "......RR...RR.........GG............R..RR......R.........BB.......",
    "KYYKOOOOOOOOOK...KBBKKKKKWWKBBK...B..B...B..B........KWKKKKKWK..KOOOOKWKKKKKKWWK..KWKWKWKWWK.."
    ".....RR.....RR......................R.RR.......R..................",
    "KYKOOOOOOOOOK....KBBKKKKKWWKBBK...B..B...B..B........KWWWWWWWK..KOOOOKWWWWWWWWWK..KWWWWWWWWK.."
    "....RR.......RR......................R........R..........BB.......",
    "KKOOOOOOOOOK......KKKKKKKKKKKKK...B..B...B..B........KWKKKKKWK...KKKKKWKKKKKKKWK..KKKKKKKKKK.."
    "......................................RR....RR...........BB.......",
    "KKKKKKKKKKK........................BB.....BB.........KWWWWWWWK.......KWWWWWWWWWK.............."
    "........................................RRRR......................",
    ".....................................................KKKKKKKKK.......KKKKKKKKKKK.............."
    "..................................................................",
    nullptr,
};

// A 7 x 6 picture in two colours: 1 header line, 2 colour lines and 6 rows, then the null that
// ends the array.
const char* const kDropDown[] = {
    "7 6 2 1", ". c None", "K c #000000", ".......", "KKKKKKK",
    ".KKKKK.", "..KKK..",  "...K...",     ".......", nullptr,
};

// 32 x 32 pixels in four colours, so 1 + 4 + 32 lines come before the null. Its number 2 is also
// the tool bar's, which is allowed because the lookup matches the kind as well.
const char* const kIcon[] = {
    "32 32 4 1",
    ". c None",
    "K c #000000",
    "R c #C00000",
    "W c #FFFFFF",
    "................................",
    "................................",
    ".........K............K.........",
    ".........K............K.........",
    "...KKKKKKKKKKKKKKKKKKKKKKKKKK...",
    "...KRRRRRKRRRRRRRRRRRRKRRRRRK...",
    "...KRRRRRKRRRRRRRRRRRRKRRRRRK...",
    "...KRRRRRRRRRRRRRRRRRRRRRRRRK...",
    "...KRRRRRRRRRRRRRRRRRRRRRRRRK...",
    "...KRRRRRRRRRRRRRRRRRRRRRRRRK...",
    "...KRRRRRRRRRRRRRRRRRRRRRRRRK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWKKWWWWWKKWWWWWKKWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KWWWWWWWWWWWWWWWWWWWWWWWWK...",
    "...KKKKKKKKKKKKKKKKKKKKKKKKKK...",
    "................................",
    "................................",
    nullptr,
};

// 32 x 32 pixels in two colours. The hot spot (16, 16) given in kImages lies where the lines
// cross. Row 16, counted from 0, is the long horizontal bar. Column 16 is the right half of the
// two-pixel vertical line at columns 15 and 16.
const char* const kResizeCursor[] = {
    "32 32 2 1",
    ". c None",
    "K c #000000",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "...............KK...............",
    "...............KK...............",
    "...............KK...............",
    "...............KK...............",
    "..........K....KK....K..........",
    ".........KK....KK....KK.........",
    "........KKK....KK....KKK........",
    ".......KKKK....KK....KKKK.......",
    "......KKKKKKKKKKKKKKKKKKKK......",
    ".......KKKK....KK....KKKK.......",
    "........KKK....KK....KKK........",
    ".........KK....KK....KK.........",
    "..........K....KK....K..........",
    "...............KK...............",
    "...............KK...............",
    "...............KK...............",
    "...............KK...............",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    nullptr,
};

// Each row gives the kind, the number, the XPM lines and a hot spot. Only the cursor has a hot
// spot; the other rows keep 0, 0, which QxSchui_LoadImage reports as given.
const CImageResource kImages[] = {
    {QXSCHUI_BITMAP, 2, kToolBar, 0, 0},
    {QXSCHUI_BITMAP, 3, kDropDown, 0, 0},
    {QXSCHUI_ICON_IMAGE, 2, kIcon, 0, 0},
    {QXSCHUI_CURSOR, 103, kResizeCursor, 16, 16},
};

} // namespace

// Both kind and number must match, so one number can serve several kinds: (QXSCHUI_BITMAP, 2) is
// the tool bar and (QXSCHUI_ICON_IMAGE, 2) the icon. The pointer refers to static data.
const CImageResource* FindImage(unsigned kind, unsigned id) {
    for (const auto& image : kImages)
        if (image.Kind == kind && image.Id == id)
            return &image;
    // No image has that kind and number; QxSchui_LoadImage then returns null and a hot spot of 0,
    // 0.
    return nullptr;
}
