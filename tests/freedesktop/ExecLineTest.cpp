/*
 * Checks the two directions of an Exec line against each other: splitExec turns a line into its
 * arguments, and joinExec and quoteExecArgument build a line from arguments. A table fixes what
 * splitting must give for known lines. The second test then sends awkward arguments through
 * joining and splitting, and pins the exact quoted text in three cases.
 */
#include "freedesktop/ExecLine.h"

#include "DesktopFolders.h"

#include <QStringList>

namespace {

using quavero::freedesktop::joinExec;
using quavero::freedesktop::quoteExecArgument;
using quavero::freedesktop::splitExec;

TEST(ExecLine, SplitsAsTheDesktopEntrySpecificationQuotes) {
    // A missing list means that the line is refused, which differs from an empty list: the empty
    // line is valid and has no arguments, while a quote left open gives std::nullopt.
    const struct {
        QString exec;
        std::optional<QStringList> arguments;
    } rows[] = {
        {"mpv --player-operation-mode=pseudo-gui -- %U",
         QStringList{"mpv", "--player-operation-mode=pseudo-gui", "--", "%U"}},
        {"  /usr/bin/timidity   -ia\t%F  ", QStringList{"/usr/bin/timidity", "-ia", "%F"}},
        {"\"/opt/My Player/run\" %f", QStringList{"/opt/My Player/run", "%f"}},
        {R"("a\"b" "c\\d" "\$HOME" "\`x\`")", QStringList{"a\"b", "c\\d", "$HOME", "`x`"}},
        {"x\"quoted part\"y", QStringList{"xquoted party"}},
        {"\"\" x", QStringList{"", "x"}},
        {"", QStringList{}},
        {"player \"unfinished", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(splitExec(row.exec), row.arguments) << row.exec.toStdString();
}

TEST(ExecLine, QuotesWhatSplittingWouldOtherwiseChangeAndReadsItBack) {
    const QStringList arguments{"/usr/bin/quavero",
                                "/home/me/My Music/quavero",
                                "it's",
                                "a\"b",
                                "back\\slash",
                                "$HOME",
                                "`cmd`",
                                "a;b|c&d",
                                "~/x",
                                "(x)",
                                "tab\there",
                                "",
                                "%f"};
    // The empty argument survives only if it is written as a pair of quotes; bare, it would vanish
    // between two blanks.
    EXPECT_EQ(splitExec(joinExec(arguments)), arguments);
    EXPECT_EQ(quoteExecArgument("/usr/bin/quavero"), "/usr/bin/quavero") << "nothing to quote";
    EXPECT_EQ(quoteExecArgument("/opt/My Player"), "\"/opt/My Player\"");
    EXPECT_EQ(quoteExecArgument("a\"b$c"), R"("a\"b\$c")");
}

} // namespace
