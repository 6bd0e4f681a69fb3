// The main of the test programs that use no widgets: the store, the
// statement readers, the catalogues and the helpers below them.
#include "support/core/test_state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tillwise::testing::CoreStateRestorer);
    return RUN_ALL_TESTS();
}
