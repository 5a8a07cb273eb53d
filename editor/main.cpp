// qx_sched: the schedule editor.

#include "schedule_app.h"

#include "memory_reuse.h"
#include "qx_sch32.h"

#include <QApplication>

#include <string>
#include <vector>

// The version pair that the settings library reads from this program file.
QXSCH32_VERSION_STAMP(QX_VERSION_MAJOR, QX_VERSION_MINOR);

int main(int argc, char** argv) {
    ReuseFreedMemory();
    QApplication application(argc, argv);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    CScheduleApp app;
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return 1;
    }
    // Leaving by any way (the window closed, the session ending) cleans up first.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app,
                     [&app] { app.ExitInstance(); });
    const int result = application.exec();
    app.ExitInstance();
    return result;
}
