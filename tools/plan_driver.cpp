// Plans one program event with the real editor, on the schedule the editor opens for its
// user (or the file given), as a user does it: Event > New Event, the event page and the
// frequency page filled in, OK, and File > Save. It runs offscreen or on a display.
//   qx_plan_driver <event name> <command line> <start, seconds since 1970> [schedule file]
// The event runs the command every day from its start, weekends included, and logs every run.
// Exit status 0 when the schedule file holds the event afterwards; what went wrong otherwise.

#include "framework/dialog.h"
#include "framework/modal.h"
#include "main_frame.h"
#include "pages/event_container_dialog.h"
#include "resource_ids.h"
#include "schedule_app.h"
#include "schedule_file.h"

#include "controls/calendar_day.h"
#include "controls/date_edit.h"
#include "controls/time_edit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

void Retype(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
}

// Fills the event sheet as a user does and closes it with OK.
void FillEventSheet(QDialog& dialog, const std::string& name, const std::string& command,
                    std::time_t start) {
    auto& sheet = dynamic_cast<CEventContainerDialog&>(dialog);
    Retype(Control<QLineEdit>(sheet, QxCtl::EventName), name);
    auto* types = Control<QComboBox>(sheet, QxCtl::EventType);
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down); // a program
    Retype(Control<QLineEdit>(sheet, QxCtl::EventCommand), command);

    sheet.Tabs()->setCurrentIndex(2);
    CTabEventFrequency& frequency = sheet.FrequencyPage();
    std::tm local{};
    localtime_r(&start, &local);
    // As the calendar pop-up and the arrows set them: in whatever format the user has.
    frequency.Item<CDateEdit>(QxCtl::FreqStartDate)
        ->SetDay(CCalendarDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
    frequency.Item<CTimeEdit>(QxCtl::FreqStartTime)->SetTime(local.tm_hour, local.tm_min);
    if (auto* half = frequency.Item<QComboBox>(QxCtl::FreqStartHalf); half->isVisibleTo(&sheet))
        half->setCurrentIndex(local.tm_hour >= 12 ? 1 : 0);
    auto* skipWeekends = frequency.Item<QCheckBox>(QxCtl::FreqSkipWeekends);
    if (skipWeekends->isChecked())
        QTest::mouseClick(skipWeekends, Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(sheet, QxCtl::Ok), Qt::LeftButton);
}

bool ScheduleHolds(const std::string& schedule, const std::string& name) {
    CScheduleFile file;
    if (!file.Open(schedule))
        return false;
    std::vector<std::string> names;
    file.ListEventNames(names);
    file.Close();
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s <event name> <command line> <start, seconds since 1970> "
                     "[schedule file]\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const std::string command = argv[2];
    const std::time_t start = static_cast<std::time_t>(std::strtoll(argv[3], nullptr, 10));
    QApplication application(argc, argv);
    // Every box the editor shows is answered: yes to making a missing schedule file, OK to
    // saving; anything else gets its default.
    CModalAnswers answers;
    answers.Messages = {IDYES};
    CScheduleApp app;
    std::vector<std::string> arguments;
    if (argc == 5)
        arguments.emplace_back(argv[4]);
    if (!app.InitInstance(arguments) || app.Frame() == nullptr) {
        std::fprintf(stderr, "the editor did not start\n");
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(app.Frame()))
        std::fprintf(stderr, "the editor's window was not shown\n");
    answers.Messages.clear();

    answers.Dialogs.push_back(
        [&](QDialog& dialog) { FillEventSheet(dialog, name, command, start); });
    answers.Messages = {IDOK};
    app.Frame()->Action(QxCmd::EventNew)->trigger();
    app.Frame()->Action(QxCmd::FileSave)->trigger();
    for (const CShownMessage& shown : answers.Shown)
        std::fprintf(stderr, "the editor said: %s\n", shown.Text.c_str());

    const std::string schedule = app.SchedulePath;
    app.ExitInstance();
    if (!ScheduleHolds(schedule, name)) {
        std::fprintf(stderr, "%s does not hold the event \"%s\"\n", schedule.c_str(), name.c_str());
        return 1;
    }
    std::printf("Planned \"%s\" in %s\n", name.c_str(), schedule.c_str());
    return 0;
}
