// Runs the tests inside a QApplication, as the program runs, on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

#include "support.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::test::clear_proxy_environment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
