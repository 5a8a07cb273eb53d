#pragma once

// The text of schedule files for the benchmarks.

#include <string>

namespace qx_bench {

// Event section number `i` as the editor saves a typical nightly job: every key it writes.
inline std::string ScheduledEventText(int i) {
    const std::string n = std::to_string(i);
    std::string text = "\n[Event:Scheduled job number " + n + "]\n";
    text += "Description=Nightly copy of data disk " + n + "\n";
    text += "StartTime=05-06-1996 23:00\nEndTime= \nWeekendDisable=TRUE\nEnabled=TRUE\n";
    text += "PeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\n";
    text += "StartDirectory=/srv/backup/" + n + "\n";
    text += "CmdLine=/srv/backup/bin/backup-" + n + "\n";
    text += "CmdParams=--all --target /mnt/archive/" + n + "\n";
    text += "ProgDescription=Backup program\nWindowType=MIN\nTargetMachine=LOCAL\n";
    text += "UserToNotify= \nLogAction=ALWAYS\n";
    return text;
}

} // namespace qx_bench
