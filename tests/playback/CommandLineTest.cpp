#include "playback/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using quavero::playback::displayName;
using quavero::playback::splitCommandLine;

struct SplitRow {
    QString line;
    QStringList parameters;
};

TEST(SplitCommandLine, FollowsTheShellsRule) {
    const SplitRow rows[] = {
        {"", {}},
        {"   ", {}},
        {"a.mid", {"a.mid"}},
        {"a.mid b.wav", {"a.mid", "b.wav"}},
        {"a.mid\tb.wav\r\nc.rmi", {"a.mid", "b.wav", "c.rmi"}},
        {"\"/music/my song.mid\"", {"/music/my song.mid"}},
        {"\"/usr/bin/quavero\" \"/m/a b.mid\" /close",
         {"/usr/bin/quavero", "/m/a b.mid", "/close"}},
        {"pre\"quoted part\"post",
         {"pre"
          "quoted part"
          "post"}},
        {"\"unterminated stretch", {"unterminated stretch"}},
        {"\"\" a.mid", {"a.mid"}},
        {"a.mid \"\" b.mid", {"a.mid", "b.mid"}},
        {"\"\"\"\" a.mid", {"a.mid"}},
        {"a.mid \"", {"a.mid"}},
        {QString::fromUtf8("песня.mid ä.wav"),
         {QString::fromUtf8("песня.mid"), QString::fromUtf8("ä.wav")}},
        {"semi;colon $(rm -rf x) `tick`", {"semi;colon", "$(rm", "-rf", "x)", "`tick`"}},
    };
    for (const SplitRow& row : rows)
        EXPECT_EQ(splitCommandLine(row.line), row.parameters) << row.line.toStdString();
}

TEST(SplitCommandLine, ReadsParametersLongerThanAnyBufferWhole) {
    const QString longPath = QStringLiteral("/") + QString(5000, u'x') + QStringLiteral(".mid");
    EXPECT_EQ(splitCommandLine(QStringLiteral("\"%1\" /close").arg(longPath)),
              QStringList({longPath, QStringLiteral("/close")}));
}

TEST(DisplayName, IsTheTextAfterTheLastSlash) {
    const std::pair<const char*, const char*> rows[] = {
        {"/music/song.mid", "song.mid"},
        {"song.mid", "song.mid"},
        {"/music/", ""},
        {"", ""},
        {"/a.mid", "a.mid"},
        {"C:\\Music\\a.mid", "C:\\Music\\a.mid"},
        {"relative/dir/b.wav", "b.wav"},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(displayName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

} // namespace
