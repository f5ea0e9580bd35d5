/*
 * Checks both directions between desktop entries and command strings. commandOf turns the Exec
 * line of an entry into the quoted form with "%1" used by the class branch, and splitCommandLine
 * must take that form apart again. programEntry writes the program's own entry, which is parsed
 * back and also given to desktop-file-validate, so that tool has to be installed.
 */
#include "RegistryTestFixture.h"
#include "freedesktop/ExecLine.h"
#include "playback/CommandLine.h"
#include "settings/DesktopAssociation.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

using quavero::freedesktop::DesktopEntry;
using quavero::settings::DesktopAssociation;

// Puts the group header before the given lines, each of which must end in a line break. The result
// of parse is dereferenced unchecked, so the text has to be one that parses. The path given here
// is what %k stands for.
DesktopEntry entryOf(const QByteArray& text) {
    return *DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + text, "/apps/x.desktop");
}

TEST(DesktopCommand, AnExecLineReadsAsTheClassBranchWritesCommands) {
    // The program is quoted even without blanks. A file code standing alone becomes "%1" in
    // quotes, while one inside a word, as in --file=%f, stays unquoted. %i, %c and %k give the
    // icon, the name and the entry's path, %% gives one percent sign, and %d %D %n %N %v %m
    // vanish. An empty or unclosed Exec line gives an empty command.
    const struct {
        QByteArray entry;
        QString command;
    } rows[] = {
        {"Exec=/usr/bin/timidity -ia %F\n", R"("/usr/bin/timidity" -ia "%1")"},
        {"Exec=mpv --player-operation-mode=pseudo-gui -- %U\n",
         R"("mpv" --player-operation-mode=pseudo-gui -- "%1")"},
        {"Exec=\"/opt/My Player/run\" --file=%f \"two words\"\n",
         R"("/opt/My Player/run" --file=%1 "two words")"},
        {"Name=Some Player\nIcon=some-icon\nExec=player %i %c %k %d %D %n %N %v %m\n",
         R"("player" --icon some-icon "Some Player" /apps/x.desktop)"},
        {"Exec=player --volume=100%% %u\n", R"("player" --volume=100%% "%1")"},
        {"Exec=player\n", R"("player")"},
        {"Exec=\n", ""},
        {"Exec=\"unfinished\n", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DesktopAssociation::commandOf(entryOf(row.entry)), row.command)
            << row.entry.constData();
    // The class branch's reading of a command gives the program back whole.
    EXPECT_EQ(quavero::playback::splitCommandLine(
                  DesktopAssociation::commandOf(entryOf("Exec=\"/opt/My Player/run\" %f\n"))),
              (QStringList{"/opt/My Player/run", "%1"}));
}

TEST(DesktopCommand, TheProgramsEntryStartsItByItsFullPathAndOffersToPlay) {
    const QString program = "/opt/My Player/quavero";
    const QByteArray text = DesktopAssociation::programEntry(program);
    const DesktopEntry entry = *DesktopEntry::parse(text, "quavero.desktop");
    EXPECT_EQ(entry.execArguments(), (QStringList{program, "%F"}));
    EXPECT_FALSE(entry.hasKey("MimeType")) << "it changes no choice the desktop makes itself";
    EXPECT_EQ(entry.value("Actions"), "Play;");
    EXPECT_TRUE(text.contains("\n[Desktop Action Play]\n"));
    const qsizetype play = text.indexOf("[Desktop Action Play]");
    // The parser is given the action's lines under a [Desktop Entry] header of their own: the text
    // is cut after the line break that ends the action's header.
    const DesktopEntry action = *DesktopEntry::parse(
        "[Desktop Entry]\n" + text.mid(text.indexOf('\n', play) + 1), "action");
    EXPECT_EQ(action.execArguments(), (QStringList{program, "%f", "/close"}));

    // The desktop's own checker finds nothing to complain about.
    QTemporaryDir folder;
    QFile file(folder.filePath("quavero.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out what is buffered, before another process reads the file.
    file.close();
    QProcess validate;
    validate.start("desktop-file-validate", {file.fileName()});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate (desktop-file-utils)";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    // The output has to be empty too, so that a remark which leaves the exit code at 0 also fails
    // the test.
    EXPECT_EQ(validate.readAllStandardOutput(), "");
}

} // namespace
