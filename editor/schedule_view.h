#pragma once

#include "framework/document.h"

#include <QFont>
#include <QMenu>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPaintDevice;
class CColumnListBox;
class CFrameWnd;
class CScheduleDoc;
class CScheduleEvent;
struct CIntlSettings;
struct CListFont;

// The list's font as it is drawn: the face, the size in points, weight and italic.
QFont DisplayFont(const CListFont& font);
// The list's font for a device: its pixel height is the size in points times the device's
// vertical dots per inch divided by 72.
QFont CreateDisplayFont(const CListFont& font, const QPaintDevice& device);

// The list of the schedule's events, one row per event in document order, and the commands
// that act on the selected events: new, edit, delete, enable, disable, cut, copy, paste,
// font, the history of the event's runs and Run Now. The list control is numbered 101; its six
// column widths live in "ColumnWidths" of "WindowDefaults".
class CScheduleView : public CView {
    Q_OBJECT
public:
    static constexpr std::array<int, 6> kDefaultWidths = {90, 150, 100, 150, 100, 300};

    CScheduleView(CScheduleDoc& document, QWidget* parent = nullptr);
    // Writes the column widths back.
    ~CScheduleView() override;

    void OnUpdate() override;
    CColumnListBox* List() const { return Rows; }

    // The row of one event: enabled mark, next run, type, name, frequency, description,
    // separated by tabs.
    static QString RowText(const CScheduleEvent& event, const CIntlSettings& intl,
                           const std::vector<std::string>& dayNames);
    // The event name of a row: the text between its third and fourth tab.
    static std::string RowName(const QString& row);
    // The column widths stored in the settings: exactly six numbers, else nothing.
    static std::optional<std::array<int, 6>> StoredWidths();
    // The default widths for the list's font.
    static std::array<int, 6> DefaultWidths(const QFont& font);

    // Registers the view's commands with the frame and has the frame follow the selection.
    void RegisterCommands(CFrameWnd& frame);

    // What New and Edit open: edits `event` under `caption`; true on OK.
    using EventEditor = std::function<bool(CScheduleEvent& event, const QString& caption)>;
    void SetEventEditor(EventEditor editor) { EditEvent = std::move(editor); }

    // The name of the one selected event; empty when none or several are selected.
    std::optional<std::string> SelectedName() const;

    // The pop-up menu of a row while it is shown, or null.
    QMenu* ContextMenu() const { return Popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Writable() const;
    std::vector<std::string> SelectedNames() const;
    bool AnySelected(bool enabled) const;

    void OnNewEvent();
    void OnEditEvent();
    void OnDelete();
    void OnSetEnabled(bool enabled);
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnFont();
    void OnHistory();
    void OnRunNow();
    void ShowContextMenu(const QPoint& global);

    CScheduleDoc& Doc;
    CColumnListBox* Rows;
    CFrameWnd* Frame = nullptr;
    EventEditor EditEvent;
    QPointer<QMenu> Popup;
};
