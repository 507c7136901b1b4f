// Test main: a Qt application object (offscreen under CTest), then the units in their start-up order.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/Units.h"

int main(int argc, char** argv)
{
    // Test discovery runs outside CTest's environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    InitializeUnits();
    ::testing::InitGoogleTest(&argc, argv);
    const int Result = RUN_ALL_TESTS();
    FinalizeUnits();
    return Result;
}
