#pragma once

#include "edited_schedule.h"
#include "framework/document.h"
#include "list_font.h"
#include "schedule_event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFrameWnd;

// The editor's one document: the schedule being edited (its files, events and change rules
// are CEditedSchedule's), a clipboard of one event and the display font; it asks the user
// what those rules ask, shows their failures, and carries out the file commands. It tells
// whoever follows it (the application) about a new schedule path and a cancelled load through
// its signals, and never reaches into the application.
class CScheduleDoc : public CDocument {
    Q_OBJECT
public:
    // The most events a schedule holds; adding one more is refused with a message.
    static constexpr std::size_t kMaxEvents = CEditedSchedule::kMaxEvents;

    CScheduleDoc(const std::string& schedulePath, const std::string& workingCopyPath);
    // Writes the list's font back to the settings.
    ~CScheduleDoc() override;

    // The schedule being edited.
    CEditedSchedule& Schedule() { return Edited; }
    const CEditedSchedule& Schedule() const { return Edited; }
    const std::string& SchedulePath() const { return Edited.SchedulePath(); }

    // Reads every event of the working copy afresh; events that cannot be read are
    // reported and dropped. The number of events loaded.
    std::uint16_t Reload();

    // Single changes: applied to the working copy, then to the schedule file or only
    // marked as modified, as the save option says. Each returns the result of the change
    // on the working copy. An event name the file cannot hold (empty, or with ']' or a line
    // break) is refused with a message before anything is written.
    bool AddEvent(const CScheduleEvent& event);
    bool DeleteEvent(const CScheduleEvent& event, bool reload);
    bool DeleteEventByName(const std::string& name, bool reload);
    bool ReplaceEvent(const CScheduleEvent& oldEvent, const CScheduleEvent& newEvent);
    void SetEnabled(const std::vector<std::string>& names, bool enabled);

    // Copies the event of that name (with case) into the clipboard; true when the clipboard
    // is empty afterwards.
    bool CopyToClipboard(const std::string& name);
    const CScheduleEvent& Clipboard() const { return ClipboardEvent; }

    // The event list's font; set, it updates every view.
    const CListFont& Font() const { return ListFont; }
    void SetFont(const std::string& face, int size, int weight, int italic);

    // Writes every event of the list into the working copy, after deleting every event
    // section it had. False when the working copy cannot be opened or a write fails.
    bool SaveAll() { return Edited.SaveAll(); }

    // Commands.
    void OnFileNew() { OnFileOpen(); }
    void OnFileOpen();
    // Opens `path` as the schedule (the recently used files), after the save prompt.
    bool OpenSchedule(const std::string& path);
    bool OnFileSave();
    void OnFileSaveAs();
    void OnCheckSchedule();
    // The save prompt, when the working copy holds unsaved changes: false when the user
    // cancelled (the caller then abandons its action).
    bool SaveModified();
    // Save is possible: the schedule file exists, may be written, and there are changes.
    bool CanSave() const { return IsScheduleWritable() && IsModified(); }
    // The file is writable: it exists and is not read-only.
    bool IsScheduleWritable() const { return Edited.IsScheduleWritable(); }

    // When the schedule file changed since the editor read it, by anyone but the editor and
    // the engine's status writes, offers once per change to load it again (asking with the
    // loss of unsaved changes in the question when there are some). Put off while a modal
    // window is open or a save runs; the frame calls it again when it is active.
    void OfferReload();

    // Registers the document's commands with the frame.
    void RegisterCommands(CFrameWnd& frame);

    const std::vector<std::unique_ptr<CScheduleEvent>>& Events() const { return Edited.Events(); }
    const CScheduleEvent* FindEvent(const std::string& name) const {
        return Edited.FindEvent(name);
    }

signals:
    // The document edits the schedule file at `path` now: opened, loaded again or saved
    // under that name.
    void ScheduleFileSet(const std::string& path);
    // The user stopped a load at its question on unreadable events.
    void LoadCancelled();
    // A file command ended: the main caption shows the schedule's path and state afresh.
    void CaptionOutdated();

private:
    // The questions the schedule's rules ask, as dialogs and message boxes.
    CScheduleQuestions Questions();
    // The document after its change: modified when the change waits for Save; the result on
    // the working copy.
    bool Settle(CEditedSchedule::CChangeResult result);
    // A name the schedule file can hold as an event section; else a message and false.
    static bool CheckEventName(const std::string& name);
    // Save: the schedule's save, and the merged file shown when it was loaded. False
    // (changes kept in the editor) when cancelled or failed.
    bool SaveToSchedule();
    // The text of the question on conflicting events.
    std::string ConflictQuestion(const std::vector<CMergeConflictItem>& conflicts) const;
    // Makes `path` the schedule and loads it; false (path unchanged) on failure.
    bool LoadSchedule(const std::string& path);
    // The schedule was just loaded from its file: nothing unsaved, every view afresh.
    void ShowLoaded();

    CEditedSchedule Edited;
    CScheduleEvent ClipboardEvent;
    CListFont ListFont = CListFont::Read();
};
