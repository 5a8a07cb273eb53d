// Runs the real editor on a schedule under a real X server (tools/screenshot.sh starts
// Xvfb) and saves pictures of the whole screen: the main window, each menu, the pop-up
// menu, a tool tip, the dialogs and the help window; and one of the main window alone.
//   qx_screenshot_driver <output directory> <schedule file>

#include "controls/column_list_box.h"
#include "framework/help.h"
#include "framework/property_sheet.h"
#include "main_frame.h"
#include "resource_ids.h"
#include "schedule_app.h"
#include "schedule_view.h"
#include "tool_tip_bar.h"

#include "qx_sch32.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

QString gDirectory;

// A picture of the whole screen, or of `area` of it.
void Shot(const QString& name, const QRect& area = {}) {
    QTest::qWait(400); // let the X server draw what was just shown
    const QString path = gDirectory + "/" + name + ".png";
    QScreen& screen = *QGuiApplication::primaryScreen();
    const QPixmap picture =
        area.isNull() ? screen.grabWindow(0)
                      : screen.grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!picture.save(path))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Triggers a command that opens a modal window, takes its picture and closes it.
void ShotOfModal(CMainFrame& frame, unsigned command, const QString& name) {
    QTimer::singleShot(300, [name] {
        Shot(name);
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    frame.Action(command)->trigger();
}

// Opens a property sheet with `command` and takes a picture of each of its pages.
void ShotsOfSheet(CMainFrame& frame, unsigned command, const QString& name) {
    QTimer::singleShot(300, [name] {
        auto* sheet = qobject_cast<CPropertySheet*>(QApplication::activeModalWidget());
        if (sheet == nullptr) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(name));
            return;
        }
        for (int tab = 0; tab < sheet->Tabs()->count(); ++tab) {
            sheet->Tabs()->setCurrentIndex(tab);
            Shot(QString("%1_page_%2").arg(name).arg(tab + 1));
        }
        sheet->close();
    });
    frame.Action(command)->trigger();
}

// A few programs and messages for the options sheet's lists page to show.
void StoreSampleLists() {
    Scheduler_WriteINIProgramListBox(1, "Nightly backup", "/usr/local/bin/backup --all", "/srv");
    Scheduler_WriteINIProgramListBox(2, "Mail queue check", "/usr/sbin/mailq", "/var/spool");
    Scheduler_WriteINIMessageListBox(1, "The server restarts in ten minutes.");
    Scheduler_WriteINIMessageListBox(2, "Lunch is served.");
}

QPoint RowPoint(CColumnListBox& list, int row) {
    return list.visualRect(list.model()->index(row, 3)).center();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qx_screenshot_driver <output directory> <schedule file>\n");
        return 2;
    }
    gDirectory = QString::fromLocal8Bit(argv[1]);
    CScheduleApp editor;
    if (!editor.InitInstance({argv[2]}))
        return 1;
    CMainFrame& frame = *editor.Frame();
    frame.move(20, 20);
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame))
        std::fprintf(stderr, "the window did not become active\n");
    CColumnListBox& list = *frame.View()->List();

    // The main window alone, as documents show the editor.
    Shot("editor_window", frame.frameGeometry());

    // The window with two rows chosen.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(list, 4));
    Shot("main_window");

    // Each menu of the menu bar, opened as a click opens it.
    int number = 0;
    for (QAction* entry : frame.menuBar()->actions()) {
        if (entry->menu() == nullptr)
            continue;
        const QRect place = frame.menuBar()->actionGeometry(entry);
        QTest::mouseClick(frame.menuBar(), Qt::LeftButton, {}, place.center());
        Shot(QString("menu_%1_%2").arg(++number).arg(entry->text().remove('&').toLower()));
        entry->menu()->close();
        QTest::qWait(100);
    }

    // The pop-up menu of a row.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, RowPoint(list, 2));
    Shot("context_menu");
    if (QMenu* popup = frame.View()->ContextMenu())
        popup->close();
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, RowPoint(list, 2));

    // A tool tip and the prompt of a button.
    QWidget* button = frame.ToolBar()->widgetForAction(frame.Action(QxCmd::EventNew));
    QTest::mouseMove(button, button->rect().center());
    QTest::qWait(frame.ToolBar()->DelayMilliseconds() + 200);
    Shot("tool_tip");
    QTest::mouseMove(&list, list.rect().center());

    // The dialogs.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 0));
    frame.Action(QxCmd::EditCopy)->trigger();
    ShotOfModal(frame, QxCmd::EditPaste, "paste_dialog");
    ShotsOfSheet(frame, QxCmd::EventEdit, "event_sheet_program");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 1));
    ShotsOfSheet(frame, QxCmd::EventEdit, "event_sheet_scan");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 6));
    ShotsOfSheet(frame, QxCmd::EventEdit, "event_sheet_message");
    ShotOfModal(frame, QxCmd::ViewFont, "font_dialog");
    ShotOfModal(frame, QxCmd::AppAbout, "about_dialog");
    StoreSampleLists();
    ShotsOfSheet(frame, QxCmd::Options, "options");
    ShotOfModal(frame, QxCmd::ViewRunLog, "run_log_message");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 0));
    Shot("last_run_pane");
    ShotOfModal(frame, QxCmd::EventHistory, "history_dialog");
    ShotOfModal(frame, QxCmd::EventRunNow, "run_now_no_engine");
    ShotOfModal(frame, QxCmd::EventDelete, "delete_question");

    // Help in the editor's own window (the X server here has no desktop browser).
    frame.Action(QxCmd::HelpEditor)->trigger();
    if (!QTest::qWaitFor([] { return CHelp::Window() != nullptr && CHelp::Window()->isVisible(); },
                         5000))
        std::fprintf(stderr, "the help window did not open\n");
    if (CHelp::Window() != nullptr)
        CHelp::Window()->move(120, 80);
    Shot("help_window");
    delete CHelp::Window();

    editor.ExitInstance();
    return 0;
}
