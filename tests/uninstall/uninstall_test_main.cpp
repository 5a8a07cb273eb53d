// The uninstaller tests run with a real QApplication on the offscreen platform.

#include "modal.h"
#include "system_restart.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // No test may wait for a user, and none may restart the machine: the restart request is
    // refused unless a test puts its own in place.
    CModalAnswers neverBlock;
    ReplaceRestartRequest([] { return EPERM; });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
