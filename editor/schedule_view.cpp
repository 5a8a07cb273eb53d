/*
 * Builds the event list view: each event of the document becomes one tab-separated row, and each
 * menu, double-click and right-click command works on the names read back from the selected rows.
 * The document carries out each change, and the view then refreshes all views. Commands are
 * registered with the frame, which also supplies the actions for the row's pop-up menu, so the
 * frame must be set before double-clicks or the menu do anything. The list's font comes from the
 * document. The six column widths are read from the settings when the view is built and written
 * back when it is destroyed, in the same comma-separated form.
 */
#include "schedule_view.h"

#include "controls/column_list_box.h"
#include "engine_presence.h"
#include "framework/frame_window.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "locale_date_time.h"
#include "pages/event_container_dialog.h"
#include "paste_dialog.h"
#include "resource_ids.h"
#include "run_history_dialog.h"
#include "run_requests.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_file.h"

#include "qx_sch32.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kWindowDefaults = "WindowDefaults";
constexpr const char* kColumnWidths = "ColumnWidths";

// Each known event type maps to a fixed line of the type-name resource, 0 to 2; any other type
// leaves the column empty.
QString TypeText(EventType type) {
    switch (type) {
    case EventType::Norrik:
        return FrameworkResources().Line(QxStr::ListTypeNames, 0);
    case EventType::Spawn:
        return FrameworkResources().Line(QxStr::ListTypeNames, 1);
    case EventType::Message:
        return FrameworkResources().Line(QxStr::ListTypeNames, 2);
    default:
        return {};
    }
}

QString FrequencyText(const CScheduleEvent& event) {
    const auto unit = static_cast<int>(event.PeriodUnits);
    if (unit >= 1 && unit <= 5)
        return QString::number(event.PeriodValue) + " " +
               FrameworkResources().Line(QxStr::PeriodUnitNames,
                                         static_cast<std::size_t>(unit - 1));
    if (event.PeriodUnits == PeriodUnit::Once)
        return FrameworkResources().Text(QxStr::Once);
    return {};
}

// Reads "a,b,c,d,e,f": exactly six decimal numbers, else nothing.
std::optional<std::array<int, 6>> ParseWidths(std::string text) {
    // A trailing comma is added when missing so the loop below also ends the last item:
    // "90,150,100,150,100,300" becomes six items; empty text becomes a single empty item and is
    // refused.
    if (text.empty() || text.back() != ',')
        text += ',';
    std::array<int, 6> widths{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', start)) {
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        // An item longer than five digits is refused, so std::stoi never sees a number it cannot
        // hold.
        if (item.empty() || item.size() > 5 ||
            item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // A seventh item is refused here instead of overrunning the array.
        if (count == widths.size())
            return std::nullopt;
        widths[count++] = std::stoi(item);
    }
    if (count != widths.size())
        return std::nullopt;
    return widths;
}

// The font dialog, starting from `initial`; through the framework so tests can answer it.
QFont PickFont(const QFont& initial, QWidget* parent, bool* chosen) {
    QFontDialog dialog(initial, parent);
    // Uses Qt's own dialog, not the platform's, and runs it through RunModal.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    *chosen = RunModal(dialog) == QDialog::Accepted;
    return dialog.selectedFont();
}

} // namespace

QFont DisplayFont(const CListFont& font) {
    QFont display(QString::fromStdString(font.Face));
    // A size that is not positive falls back to 10 points.
    display.setPointSize(font.Size > 0 ? font.Size : 10);
    // Weights outside Qt's range of 1 to 1000 are clamped into it.
    display.setWeight(static_cast<QFont::Weight>(std::clamp(font.Weight, 1, 1000)));
    display.setItalic(font.Italic != 0);
    return display;
}

QFont CreateDisplayFont(const CListFont& font, const QPaintDevice& device) {
    QFont display = DisplayFont(font);
    // The pixel size overrides the point size set by DisplayFont; it comes from the font
    // description's height at the device's vertical DPI, and is at least 1.
    display.setPixelSize(std::max(1, font.Description(device.logicalDpiY()).Height));
    return display;
}

std::optional<std::array<int, 6>> CScheduleView::StoredWidths() {
    // The buffer starts zeroed, so whatever the read leaves is still a terminated string for
    // ParseWidths.
    char buffer[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kWindowDefaults, kColumnWidths, buffer);
    return ParseWidths(buffer);
}

std::array<int, 6> CScheduleView::DefaultWidths(const QFont& font) {
    // The defaults hold a next-run text such as "Wed 28/08/30 10:58 pm" in the default
    // font; a wider face that stands in for it widens every column alike, so that no text
    // is cut.
    const int needed =
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Wed 28/08/30 10:58 pm")) + 6;
    // With needed = 180 against a default of 150 for the next-run column, each width becomes width
    // * 180 / 150: 90 becomes 108 and 300 becomes 360; a narrower face keeps the defaults.
    std::array<int, 6> widths = kDefaultWidths;
    if (needed > kDefaultWidths[1])
        for (int& width : widths)
            width = width * needed / kDefaultWidths[1];
    return widths;
}

CScheduleView::CScheduleView(CScheduleDoc& document, QWidget* parent)
    : CView(document, parent), Doc(document), Rows(new CColumnListBox(this)),
      EditEvent(OpenEventSheet) {
    // Naming the list by its control number lets it be found by that number.
    Rows->setObjectName(QString::number(QxCtl::EventList));
    Rows->setFont(DisplayFont(Doc.Font()));
    Rows->SetHeaderText(FrameworkResources().Text(QxStr::ListColumns).replace('\n', '\t'));
    std::vector<CColumnDescriptor> columns;
    // Defaults are computed from Rows->font(), which was just set to the document's font.
    for (int width : StoredWidths().value_or(DefaultWidths(Rows->font())))
        columns.push_back({width, 0, CColumnDescriptor::Left});
    // The first column holds only the enabled mark, so it is centred.
    columns.front().Alignment = CColumnDescriptor::Centre;
    Rows->SetColumns(columns);
    // The list fills the view without a border of its own.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Rows);
    Rows->setFrameShape(QFrame::NoFrame);

    Rows->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter on the viewport is what turns double-clicks and right presses into eventFilter
    // calls.
    Rows->viewport()->installEventFilter(this);
}

CScheduleView::~CScheduleView() {
    const auto widths = Rows->GetTabStops();
    unsigned values[6] = {};
    // Columns the list does not report take their default width, and negative widths are written
    // as 0, because the text uses unsigned fields.
    for (std::size_t i = 0; i < 6; ++i)
        values[i] =
            static_cast<unsigned>(std::max(0, i < widths.size() ? widths[i] : kDefaultWidths[i]));
    char text[QXSCH32_BUFFER_SIZE];
    // This is the comma-separated form that ParseWidths reads back.
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u", values[0], values[1], values[2],
                  values[3], values[4], values[5]);
    Scheduler_WriteINIString(kWindowDefaults, kColumnWidths, text);
}

QString CScheduleView::RowText(const CScheduleEvent& stored, const CIntlSettings& intl,
                               const std::vector<std::string>& dayNames) {
    // Works on a copy, so catching up the next run for display never changes the document's event.
    CScheduleEvent event = stored;
    event.CatchUp();
    // A disabled event's row starts with a tab; AnySelected and ShowContextMenu tell the enabled
    // state by that alone.
    QString row = event.Enabled ? QString(QChar(0x2022)) : QString();
    row += '\t';
    if (event.HasNextOccurrence())
        row += QString::fromStdString(FormatLocaleDateTime(event.NextTime, intl, dayNames));
    else
        row += FrameworkResources().Text(QxStr::NoFurtherRun);
    row += '\t' + TypeText(event.EventType) + '\t' + QString::fromStdString(event.Name) + '\t' +
           FrequencyText(event) + '\t' + QString::fromStdString(event.Description);
    return row;
}

std::string CScheduleView::RowName(const QString& row) {
    // Relies on the column order in RowText, where the name is the fourth field.
    return row.section('\t', 3, 3).toStdString();
}

void CScheduleView::OnUpdate() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Rows->setFont(DisplayFont(Doc.Font()));
    // The regional settings and day names are read once per refresh, not once per row.
    const CIntlSettings intl = ReadIntlSettings();
    const auto dayNames = FrameworkResources().Lines(QxStr::DayNames);
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(Doc.Events().size()));
    for (const auto& event : Doc.Events())
        rows << RowText(*event, intl, dayNames);
    Rows->SetRows(rows);
    QApplication::restoreOverrideCursor();
}

bool CScheduleView::Writable() const {
    return Doc.IsScheduleWritable();
}

std::vector<std::string> CScheduleView::SelectedNames() const {
    std::vector<std::string> names;
    for (int row : Rows->SelectedRows())
        names.push_back(RowName(Rows->Text(row)));
    return names;
}

bool CScheduleView::AnySelected(bool enabled) const {
    for (int row : Rows->SelectedRows())
        if (Rows->Text(row).startsWith('\t') != enabled)
            return true;
    return false;
}

void CScheduleView::RegisterCommands(CFrameWnd& frame) {
    // Kept for the double-click and the pop-up menu, which both act through the frame.
    Frame = &frame;
    auto one = [this] { return Rows->SelectedRows().size() == 1; };
    auto some = [this] { return !Rows->SelectedRows().empty(); };
    frame.OnCommand(
        QxCmd::EventNew, [this] { OnNewEvent(); },
        [this](CCmdUI& state) { state.Enabled = Writable(); });
    frame.OnCommand(
        QxCmd::EventEdit, [this] { OnEditEvent(); },
        [this, one](CCmdUI& state) { state.Enabled = one() && Writable(); });
    frame.OnCommand(
        QxCmd::EventDelete, [this] { OnDelete(); },
        [this, some](CCmdUI& state) { state.Enabled = some() && Writable(); });
    frame.OnCommand(
        QxCmd::EventEnable, [this] { OnSetEnabled(true); },
        [this](CCmdUI& state) { state.Enabled = AnySelected(false) && Writable(); });
    frame.OnCommand(
        QxCmd::EventDisable, [this] { OnSetEnabled(false); },
        [this](CCmdUI& state) { state.Enabled = AnySelected(true) && Writable(); });
    // Copy, History and Run Now only read the schedule, so they need one selected row but not a
    // writable file.
    frame.OnCommand(
        QxCmd::EditCopy, [this] { OnCopy(); }, [one](CCmdUI& state) { state.Enabled = one(); });
    frame.OnCommand(
        QxCmd::EditCut, [this] { OnCut(); },
        [this, one](CCmdUI& state) { state.Enabled = one() && Writable(); });
    frame.OnCommand(
        QxCmd::EditPaste, [this] { OnPaste(); },
        [this](CCmdUI& state) { state.Enabled = !Doc.Clipboard().Name.empty() && Writable(); });
    frame.OnCommand(QxCmd::ViewFont, [this] { OnFont(); });
    frame.OnCommand(
        QxCmd::EventHistory, [this] { OnHistory(); },
        [one](CCmdUI& state) { state.Enabled = one(); });
    frame.OnCommand(
        QxCmd::EventRunNow, [this] { OnRunNow(); },
        [one](CCmdUI& state) { state.Enabled = one(); });
    // The frame re-evaluates these enable rules whenever the selection changes.
    frame.UpdateCommandsOn(Rows, &CColumnListBox::SelectionChanged);
}

std::optional<std::string> CScheduleView::SelectedName() const {
    const auto names = SelectedNames();
    if (names.size() != 1)
        return std::nullopt;
    return names.front();
}

void CScheduleView::OnHistory() {
    const auto name = SelectedName();
    if (!name)
        return;
    CRunHistoryDialog dialog(CScheduleApp::Instance()->SchedulePath, *name, this);
    RunModal(dialog);
}

void CScheduleView::OnRunNow() {
    const auto name = SelectedName();
    if (!name)
        return;
    // The engine runs the event with its own rights and environment; with no engine there
    // is nothing to ask, and the editor never runs the event itself.
    const std::string& schedule = CScheduleApp::Instance()->SchedulePath;
    // No request is sent when no engine is running for this schedule; the user is told instead.
    if (!RunningEngine(schedule)) {
        ShowMessage(QxStr::NoEngineRunning, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The text of string `id` with its %s replaced by `argument`.
    const auto withArgument = [](unsigned id, const std::string& argument) {
        std::string text = FrameworkResources().String(id);
        // Only the first %s is replaced.
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, argument);
        return text;
    };
    std::string error;
    if (!SendRunRequest(schedule, *name, error)) {
        ShowMessage(withArgument(QxStr::RunNowFailed, error), MB_OK | MB_ICONSTOP);
        return;
    }
    std::string text = withArgument(QxStr::RunNowAsked, *name);
    // The user is also told when the document holds unsaved changes.
    if (Doc.IsModified())
        text += "\n\n" + FrameworkResources().String(QxStr::RunNowUnsaved);
    ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

void CScheduleView::OnNewEvent() {
    CScheduleEvent event;
    if (EditEvent(event, FrameworkResources().Text(QxStr::NewEventCaption)))
        Doc.AddEvent(event);
    // Views are refreshed even when the editor was cancelled.
    Doc.UpdateAllViews();
}

void CScheduleView::OnEditEvent() {
    const auto names = SelectedNames();
    if (names.size() != 1)
        return;
    const CScheduleEvent* found = Doc.FindEvent(names.front());
    if (found == nullptr)
        return;
    // ReplaceEvent is given the event as it was before editing; edits go to a separate copy.
    const CScheduleEvent old = *found;
    CScheduleEvent edited = *found;
    if (!EditEvent(edited, FrameworkResources().Text(QxStr::EditEventCaption)))
        return;
    Doc.ReplaceEvent(old, edited);
    Doc.UpdateAllViews();
}

void CScheduleView::OnDelete() {
    const auto names = SelectedNames();
    if (names.empty())
        return;
    // One confirmation covers every selected event.
    if (ShowMessage(QxStr::ConfirmDelete, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (const auto& name : names)
        Doc.DeleteEventByName(name, true);
    Doc.UpdateAllViews();
}

void CScheduleView::OnSetEnabled(bool enabled) {
    Doc.SetEnabled(SelectedNames(), enabled);
    Doc.UpdateAllViews();
}

void CScheduleView::OnCopy() {
    const auto names = SelectedNames();
    if (names.size() == 1)
        Doc.CopyToClipboard(names.front());
    // The document is notified so the frame can re-check Paste, which depends on the clipboard.
    Doc.NotifyChanged(); // Paste may be possible now
}

void CScheduleView::OnCut() {
    const auto names = SelectedNames();
    if (names.size() != 1)
        return;
    // The clipboard is filled before the deletion, while the event can still be found by name.
    Doc.CopyToClipboard(names.front());
    Doc.DeleteEventByName(names.front(), true);
    Doc.UpdateAllViews();
}

void CScheduleView::OnPaste() {
    CPasteDialog dialog(
        Doc.Clipboard(),
        [this](const std::string& name) -> std::optional<bool> {
            // Each name check reopens the working copy, so it sees the file as it is now; when it
            // cannot be reopened, the check has no answer.
            CScheduleFile work(CScheduleApp::Instance()->WorkingCopyPath);
            if (!work.Reopen())
                return std::nullopt;
            return work.IsNameFree(name);
        },
        this);
    if (dialog.DoModal() != IDOK)
        return;
    Doc.AddEvent(dialog.Event());
    Doc.UpdateAllViews();
}

void CScheduleView::OnFont() {
    bool chosen = false;
    const QFont font = PickFont(DisplayFont(Doc.Font()), this, &chosen);
    if (!chosen)
        return;
    // QFont::pointSize gives -1 for a font sized in pixels; abs makes that 1, and the clamp raises
    // it to 8, so the stored size is always 8 to 12.
    Doc.SetFont(font.family().toStdString(), std::clamp(std::abs(font.pointSize()), 8, 12),
                font.weight(), font.italic() ? 1 : 0);
}

bool CScheduleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Rows->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on a row edits its event.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = Rows->indexAt(mouse->position().toPoint());
        // The row is made the only selection before Edit runs, because Edit needs exactly one
        // selected row.
        if (mouse->button() == Qt::LeftButton && index.isValid() && Frame != nullptr) {
            Rows->SelectOnly(index.row());
            Frame->Execute(QxCmd::EventEdit);
            return true;
        }
    }
    if (watched == Rows->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // A right press selects its row as a left click would, then the menu opens.
            const QModelIndex index = Rows->indexAt(mouse->position().toPoint());
            if (index.isValid())
                Rows->SelectOnly(index.row());
            if (Rows->SelectedRows().size() == 1)
                ShowContextMenu(mouse->globalPosition().toPoint());
            // Every right press is consumed, even outside any row, so the list's own press
            // handling never runs; the menu appears only when exactly one row is selected.
            return true;
        }
    }
    return CView::eventFilter(watched, event);
}

void CScheduleView::ShowContextMenu(const QPoint& global) {
    if (Frame == nullptr)
        return;
    // Popup is a QPointer, so when the last menu deleted itself on close it is null here and the
    // delete does nothing.
    delete Popup;
    // The commands' enabled states are refreshed first, so the shared actions show the current
    // state when the menu opens.
    Frame->UpdateCommands();
    Popup = new QMenu(this);
    Popup->setObjectName("EventMenu");
    Popup->setAttribute(Qt::WA_DeleteOnClose);
    // The menu offers Enable for a disabled row and Disable for an enabled one, judged by the
    // row's leading tab.
    const bool disabled = Rows->Text(Rows->SelectedRows().front()).startsWith('\t');
    for (unsigned command :
         {QxCmd::EditCut, QxCmd::EditCopy, 0u, QxCmd::EventEdit, QxCmd::EventDelete,
          disabled ? QxCmd::EventEnable : QxCmd::EventDisable, 0u, QxCmd::EventHistory,
          QxCmd::EventRunNow}) {
        // Zero is not a command; it marks a separator.
        if (command == 0) {
            Popup->addSeparator();
            continue;
        }
        // The same action as the main menu's, so both always agree.
        if (QAction* action = Frame->Action(command))
            Popup->addAction(action);
    }
    Popup->popup(global);
}
