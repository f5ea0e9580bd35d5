#include <QCoreApplication>
#include <gtest/gtest.h>

// The tests start processes and read them, which wants an application object.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
