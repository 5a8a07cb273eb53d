#pragma once

#include "framework/document.h"
#include "schedule_event.h"
#include "schedule_merge.h"

#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CScheduleApp;

// Creates a schedule file that does not exist yet by opening it once (its first open writes
// the run-log path). True when the file is there afterwards.
bool CreateScheduleFile(const std::string& path);

class CScheduleFile;
class CFrameWnd;
class QPaintDevice;

// The editor's one document: the events of the schedule being edited, a clipboard of one
// event and the display font. It never edits the schedule file in place: every change goes
// to the working copy, and to the schedule file as well at once or only on Save, as the
// save option says; either way the schedule file is then left with CHANGES_MADE for the
// engine. Save never drops what another writer put into the file meanwhile: it merges the
// editor's changes into the file as it is then.
class CScheduleDoc : public CDocument {
public:
    // The most events a schedule holds; adding one more is refused with a message.
    static constexpr std::size_t kMaxEvents = 1000;

    explicit CScheduleDoc(CScheduleApp& app);
    // Writes the font back to the settings.
    ~CScheduleDoc() override;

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

    // Font of the event list.
    void SetFont(const std::string& face, int size, int weight, int italic);
    // The display font: the face, the size in points, weight and italic.
    QFont DisplayFont() const;
    // The display font for a device: its pixel height is the size in points times the
    // device's vertical dots per inch divided by 72.
    QFont CreateDisplayFont(const QPaintDevice& device) const;
    // What the font dialog starts from: the height as a positive pixel count on a device
    // of `dotsPerInchY` dots per inch.
    struct CFontDescription {
        std::string Face;
        int Height = 0;
        int Weight = 400;
        int Italic = 0;
    };
    CFontDescription FontDescription(int dotsPerInchY) const;
    std::string FontFace = "Arial";
    int FontSize = 10;
    int FontWeight = 400;
    int FontItalic = 0;

    // Writes every event of the list into the working copy, after deleting every event
    // section it had. False when the working copy cannot be opened or a write fails.
    bool SaveAll();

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
    bool CanSave() const;
    // The file is writable: it exists and is not read-only.
    bool IsScheduleWritable() const;

    // Remembers the working copy, as it is now, as the version of the schedule file the
    // editor read: Save merges against it, and a change of the file is told from it. Called
    // whenever the working copy has just been made from the schedule file.
    void NoteScheduleRead();
    // After the editor wrote a single change into the schedule file itself: the file as it
    // is now is the editor's own doing, so it is no change to offer to load, unless
    // `knownBefore` is false (it held another writer's change not loaded yet).
    void NoteOwnScheduleChange(bool knownBefore);
    // The schedule file holds nothing but what the editor read or wrote itself (its status
    // aside).
    bool KnowsSchedule() const;
    // When the schedule file changed since the editor read it, by anyone but the editor and
    // the engine's status writes, offers once per change to load it again (asking with the
    // loss of unsaved changes in the question when there are some). Put off while a modal
    // window is open or a save runs; the frame calls it again when it is active.
    void OfferReload();

    // Registers the document's commands with the frame.
    void RegisterCommands(CFrameWnd& frame);

    // The two status-bar panes: date and time, or nothing when the text cannot be split.
    std::optional<std::pair<std::string, std::string>> StatusPanes() const;

    const std::vector<std::unique_ptr<CScheduleEvent>>& Events() const { return EventList; }
    const CScheduleEvent* FindEvent(const std::string& name) const;

private:
    using Change = std::function<bool(CScheduleFile&)>;
    // The shared pattern of the single changes; `result` gets the working copy's result.
    bool ApplyChange(const Change& change);
    // A name the schedule file can hold as an event section; else a message and false.
    static bool CheckEventName(const std::string& name);
    // Asks with the save-confirmation dialog; true for "save now".
    bool AskSaveNow();
    // Copies the working copy over the schedule file; a message and false on failure.
    // With `expected`, only while the file's content is still that text (false with
    // `changed` set otherwise, and no message); the content it leaves is then the one the
    // editor knows of.
    bool CopyToSchedule(const std::string* expected = nullptr, bool* changed = nullptr);
    // Save: the working copy goes over the schedule file when nobody else changed the file
    // since the editor read it; otherwise the editor's changes are merged into the file as it
    // is now, the user choosing the version of every event both changed, and the merged file
    // is loaded. False (changes kept in the editor) when cancelled or failed.
    bool SaveToSchedule();
    // Applies `plan` (and the editor's run-log location, when only the editor changed it) to
    // the schedule file under its lock, while its content is still `expected`.
    bool MergeIntoSchedule(const CMergePlan& plan, const std::string& logFile,
                           const std::string& expected, bool& changed);
    // The text of the question on conflicting events.
    std::string ConflictQuestion(const std::vector<CMergeConflictItem>& conflicts) const;
    // Makes `path` the schedule and loads it; false (path unchanged) on failure.
    bool LoadSchedule(const std::string& path);
    void LoadFont();
    void SaveFont();

    CScheduleApp& App;
    std::vector<std::unique_ptr<CScheduleEvent>> EventList;
    std::vector<CScheduleEvent*> LoadIndex;
    CScheduleEvent ClipboardEvent;
    // The schedule file as the editor last read it; Save merges against it.
    CScheduleSnapshot Base;
    bool BaseKnown = false;
    // The content of the schedule file the editor knows of (read or written by itself), and
    // the last content it offered to load.
    std::string KnownContent;
    std::string OfferedContent;
    bool Busy = false; // a save or an offer is asking the user
};
