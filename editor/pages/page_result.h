#pragma once

#include "framework/modal.h"

// What the apply step of each page of the event sheet returns: IDOK (values written, go
// on), IDRETRY (stay open for a correction) or IDCANCEL (close the sheet as cancelled).

// Asks message `stringId` (exclamation, OK/Cancel): OK stays for a correction, Cancel
// closes the sheet.
inline int StayOrClose(unsigned stringId) {
    return ShowMessage(stringId, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK ? IDRETRY : IDCANCEL;
}
