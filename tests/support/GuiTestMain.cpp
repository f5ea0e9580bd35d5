// The main of every test executable that needs the application object: the offscreen platform,
// a private configuration folder (so no test touches the user's registry store), private
// desktop folders (so that associating writes no file of the user's desktop, and what the
// machine's desktop holds changes no test), scripted dialogs.
#include "ui/TApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    const QString root = home.path();
    qputenv("XDG_CONFIG_HOME", QDir(root).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", QDir(root).filePath(QStringLiteral("config-dirs")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(root).filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", QDir(root).filePath(QStringLiteral("data-dirs")).toLocal8Bit());
    qunsetenv("XDG_CURRENT_DESKTOP");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
