// qxuninst: the uninstaller.

#include "qxuninst_app.h"

#include <QApplication>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

// The running program's own file.
std::string OwnProgramPath() {
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // returns -1 and gives an empty path.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CQXUninstApp app;
    // False ends the program with status 1; the event loop is never entered.
    if (!app.InitInstance(OwnProgramPath()))
        return 1;
    return application.exec();
}
