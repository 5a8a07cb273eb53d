// The editor tests run with a real QApplication on the offscreen platform.

#include "framework/modal.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // No test may wait for a user: boxes and dialogs that a test did not answer get their
    // default button or are cancelled.
    CModalAnswers neverBlock;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
