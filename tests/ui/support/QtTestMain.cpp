// Entry point of every window test: the program's own application object, on the offscreen platform, around
// GoogleTest.
#include "ui/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's application class, so that exceptions leaving event handlers reach its error report.
    TCaldrineApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
