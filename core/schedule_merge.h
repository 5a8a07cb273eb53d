#pragma once

#include "schedule_event.h"

#include <optional>
#include <string>
#include <vector>

// How the editor saves over a schedule file that another writer (a hand edit, a
// configuration tool, another editor, `qxschnts -demo`) changed since the editor read it: a
// three-way merge of the events, event by event. The base is the schedule as the editor read
// it, "mine" the editor's events now, "theirs" the file now. An event the editor did not
// change stays as the file has it now (so what the other writer added or changed survives);
// an event only the editor changed, added or deleted gets the editor's version; an event both
// changed in different ways is a conflict, settled for one side as the caller says.
// Events are matched by name without regard to case or surrounding blanks, as the file's
// sections are.

// One event as one side holds it. An event that cannot be read is compared by the text of
// its section, as the file holds it.
struct CMergeEvent {
    CScheduleEvent Event; // its Name is the event's name as the side spells it
    bool Readable = true;
    std::string Text;
};

// What one look at a schedule file found: its events and everything else it holds.
struct CScheduleSnapshot {
    // Every section and key but the status, in file order: equal for two versions of the
    // file exactly when nothing but the status changed in between.
    std::string Content;
    std::string LogFile; // SchedulerSetup's LogFile as the file has it
    std::vector<CMergeEvent> Events;
};

// Looks at the schedule file at `path` without taking it or writing anything; a missing
// file looks empty.
CScheduleSnapshot ReadScheduleSnapshot(const std::string& path);
// The same without the events: for telling whether the file changed, at a fraction of the
// cost (an event's times are not worked out).
CScheduleSnapshot ReadScheduleContent(const std::string& path);

enum class MergeConflict {
    ChangedBoth,             // both changed the event, differently
    AddedBoth,               // both added an event of this name, differently
    DeletedHereChangedThere, // the editor deleted it, the other writer changed it
    ChangedHereDeletedThere, // the editor changed it, the other writer deleted it
};

struct CMergeConflictItem {
    std::string Name;
    MergeConflict Kind = MergeConflict::ChangedBoth;
};

// One change to make to the file as it is now: remove the section of the event named
// `Remove` (when not empty), then write `Write` (when given).
struct CMergeStep {
    std::string Remove;
    std::optional<CScheduleEvent> Write;
};

struct CMergePlan {
    std::vector<CMergeStep> Steps;
    std::vector<CMergeConflictItem>
        Conflicts; // in the order of the editor's events, then the base's
};

// The changes that turn `theirs` into the merge of the three sides; a conflict takes the
// editor's version when `mineWins`, else the other writer's.
CMergePlan MergeEvents(const std::vector<CMergeEvent>& base, const std::vector<CMergeEvent>& mine,
                       const std::vector<CMergeEvent>& theirs, bool mineWins);
