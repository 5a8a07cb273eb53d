#pragma once

#include <QString>

class CScheduleEvent;

// Stands in for the event property sheet until it is built: the main event page with only
// the name and description taken in. True on OK, with the two texts in `event`.
bool OpenEventSheetPlaceholder(CScheduleEvent& event, const QString& caption);
