/*
 * Runs the GoogleTest tests without a display; the variable must precede QApplication, which reads
 * it.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "support/fake_platform.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    morvane::testing::installFakePlatform();
    return RUN_ALL_TESTS();
}
