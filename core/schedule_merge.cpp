/*
 * Works out a three-way merge of a schedule's events and reads the snapshots that merge compares.
 * ReadSnapshot opens the file once, joins each listed section into Content, picks the setup's
 * LogFile and, when asked, reads each event, keeping the raw section text of one it cannot read.
 * MergeEvents indexes the three sides by NameKey, then settles each name the editor holds and each
 * base name the editor dropped. Names only the file holds are never visited, so they stay as the
 * file has them.
 */
#include "schedule_merge.h"

#include "schedule_file.h"

#include <string_view>
#include <unordered_map>

namespace {

constexpr const char* kSetupSection = "SchedulerSetup";

// The key two spellings of one event's name share: the file matches section names without
// regard to case and with the blanks at their ends removed.
std::string NameKey(std::string_view name) {
    // Newline is not among the blanks. An all-blank name gives the empty key, so all such names
    // share one. Example: "  Backup\t" becomes "backup".
    constexpr std::string_view blanks = " \t\r\v\f";
    const std::size_t first = name.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::string key(name.substr(first, name.find_last_not_of(blanks) - first + 1));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

using CIndex = std::unordered_map<std::string, const CMergeEvent*>;

// The first event of each name, as the file's reader takes the first of duplicate sections.
CIndex IndexOf(const std::vector<CMergeEvent>& side) {
    CIndex index;
    index.reserve(side.size());
    for (const CMergeEvent& event : side)
        index.try_emplace(NameKey(event.Event.Name), &event);
    return index;
}

const CMergeEvent* Find(const CIndex& index, const std::string& key) {
    const auto found = index.find(key);
    return found == index.end() ? nullptr : found->second;
}

// Both sides hold the same version of the event, or both lack it.
bool Same(const CMergeEvent* a, const CMergeEvent* b) {
    // Two absent events are the same; an absent and a present one never are.
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->Readable != b->Readable)
        return false;
    // A readable and an unreadable version always differ; two unreadable ones compare by their
    // section text.
    return a->Readable ? a->Event == b->Event : a->Text == b->Text;
}

MergeConflict KindOf(const CMergeEvent* base, const CMergeEvent* mine, const CMergeEvent* theirs) {
    // Reached only for a conflict, where mine differs from both others and theirs from base. A
    // null base therefore means both sides added the name, and at most one of mine and theirs is
    // null.
    if (base == nullptr)
        return MergeConflict::AddedBoth;
    if (mine == nullptr)
        return MergeConflict::DeletedHereChangedThere;
    if (theirs == nullptr)
        return MergeConflict::ChangedHereDeletedThere;
    return MergeConflict::ChangedBoth;
}

} // namespace

namespace {

CScheduleSnapshot ReadSnapshot(const std::string& path, bool withEvents) {
    CScheduleSnapshot snapshot;
    CScheduleFile file;
    file.OpenToRead(path);
    for (const std::string& section : file.SectionList)
        snapshot.Content.append("[").append(section).append("]\n").append(
            file.SectionText(section));
    // The first LogFile line of the setup, as the file's reader takes the first of duplicates.
    const std::string setup = file.SectionText(kSetupSection);
    constexpr std::string_view kLogFileKey = "LogFile=";
    for (std::size_t line = 0; line < setup.size();) {
        const std::size_t end = setup.find('\n', line);
        const std::string_view text = std::string_view(setup).substr(line, end - line);
        // The key matches without regard to case and only at a line's start; the value is the rest
        // of the line as written.
        if (SameNoCase(text.substr(0, kLogFileKey.size()), kLogFileKey)) {
            snapshot.LogFile = text.substr(kLogFileKey.size());
            break;
        }
        line = end + 1;
    }
    if (!withEvents)
        return snapshot;
    std::vector<std::string> names;
    file.ListEventNames(names);
    snapshot.Events.reserve(names.size());
    for (const std::string& name : names) {
        CMergeEvent event;
        event.Readable = file.ReadEvent(name, event.Event);
        // An unreadable event keeps its section text so Same can still compare it.
        if (!event.Readable)
            event.Text = file.SectionText("Event:" + name);
        // The listed name overrides whatever ReadEvent left in the event, so the event carries the
        // spelling the file lists.
        event.Event.Name = name;
        snapshot.Events.push_back(std::move(event));
    }
    return snapshot;
}

} // namespace

CScheduleSnapshot ReadScheduleSnapshot(const std::string& path) {
    return ReadSnapshot(path, true);
}

CScheduleSnapshot ReadScheduleContent(const std::string& path) {
    return ReadSnapshot(path, false);
}

CMergePlan MergeEvents(const std::vector<CMergeEvent>& base, const std::vector<CMergeEvent>& mine,
                       const std::vector<CMergeEvent>& theirs, bool mineWins) {
    const CIndex baseIndex = IndexOf(base);
    const CIndex mineIndex = IndexOf(mine);
    const CIndex theirIndex = IndexOf(theirs);
    CMergePlan plan;
    const auto settle = [&](const std::string& key) {
        const CMergeEvent* was = Find(baseIndex, key);
        const CMergeEvent* now = Find(mineIndex, key);
        const CMergeEvent* there = Find(theirIndex, key);
        // Example: base "Backup" v1, mine "backup" v2, theirs "Backup" v1. Neither test holds,
        // theirs equals base, so the step removes "Backup" and writes v2.
        if (Same(now, was) || Same(now, there))
            return; // the editor left it alone, or both made the same change
        if (!Same(there, was)) {
            // Uses mine's spelling when the editor still has the event, else the base's; the base
            // is present here because mine and base cannot both be absent.
            plan.Conflicts.push_back(
                {now ? now->Event.Name : was->Event.Name, KindOf(was, now, there)});
            if (!mineWins)
                return;
        }
        CMergeStep step;
        // The file's section is removed by its own spelling before mine is written, so a change of
        // case by the editor leaves one section, not two.
        if (there != nullptr)
            step.Remove = there->Event.Name;
        if (now != nullptr)
            step.Write = now->Event;
        plan.Steps.push_back(std::move(step));
    };
    // Only the first event of each key is settled, matching the index.
    for (const CMergeEvent& event : mine)
        if (const std::string key = NameKey(event.Event.Name); Find(mineIndex, key) == &event)
            settle(key);
    // Base names the editor no longer holds are its deletions. Names mine holds were settled
    // above.
    for (const CMergeEvent& event : base)
        if (const std::string key = NameKey(event.Event.Name);
            Find(baseIndex, key) == &event && Find(mineIndex, key) == nullptr)
            settle(key);
    return plan;
}
