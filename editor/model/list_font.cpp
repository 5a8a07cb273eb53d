/*
 * Loads and stores the event list's font through the scheduler's settings calls, keeping every key
 * in the one section named below.
 */
#include "list_font.h"

#include "qx_sch32.h"

namespace {

const char* const kWindowDefaults = "WindowDefaults";

} // namespace

CListFont CListFont::Read() {
    CListFont font;
    if (Scheduler_SectionPresent(kWindowDefaults) == 0)
        return font;
    char face[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kWindowDefaults, "Face", face);
    if (face[0] != '\0')
        font.Face = face;
    // FontSize has no missing check of its own: any value outside 8 to 14, such as 16, becomes 10.
    const unsigned size = Scheduler_ReadINIVal(kWindowDefaults, "FontSize");
    font.Size = size < 8 || size > 14 ? 10 : static_cast<int>(size);
    // A key that is missing keeps its default rather than the "missing" mark.
    const unsigned weight = Scheduler_ReadINIVal(kWindowDefaults, "FontWeight");
    // A weight outside 1 to 1000 keeps the default 400.
    if (weight != QXSCH32_VALUE_MISSING && weight >= 1 && weight <= 1000)
        font.Weight = static_cast<int>(weight);
    const unsigned italic = Scheduler_ReadINIVal(kWindowDefaults, "FontItalic");
    if (italic != QXSCH32_VALUE_MISSING)
        font.Italic = italic != 0 ? 1 : 0;
    return font;
}

// Each write runs only if the one before it succeeded, so a failed "Face" write means none of the
// other three keys is written.
void CListFont::Write() const {
    if (Scheduler_WriteINIString(kWindowDefaults, "Face", Face.c_str()) == 0)
        return;
    if (Scheduler_WriteINIString(kWindowDefaults, "FontItalic", Italic != 0 ? "True" : "False") ==
        0)
        return;
    if (Scheduler_WriteINIVal(kWindowDefaults, "FontSize", Size) == 0)
        return;
    Scheduler_WriteINIVal(kWindowDefaults, "FontWeight", Weight);
}
