// Every test program runs with a QApplication on the offscreen platform, so
// widget tests and core tests share one main.
#include "app/tillwise_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    tillwise::TillwiseApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
