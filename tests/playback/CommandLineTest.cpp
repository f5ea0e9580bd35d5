/*
 * Pins down how text from outside becomes file paths: whole command lines, argv entries, file URIs
 * and the URI lists of a drag. Tables of inputs and expected results drive the checks, and a
 * failing row prints its input. Names that may hold odd bytes go in through decodeFileName and are
 * compared after encodeFileName, so a name that is no valid UTF-8 must survive the round trip. The
 * tests are plain calls on strings: they create no files and share no state.
 */
#include "playback/CommandLine.h"

#include "base/FileNameBytes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using quavero::base::decodeFileName;
using quavero::base::encodeFileName;
using quavero::playback::displayName;
using quavero::playback::localPathOfUri;
using quavero::playback::parametersOfCommandLine;
using quavero::playback::pathOfParameter;
using quavero::playback::soundFilesOfUriList;
using quavero::playback::splitCommandLine;

struct SplitRow {
    QString line;
    QStringList parameters;
};

TEST(SplitCommandLine, FollowsTheShellsRule) {
    // Whitespace separates parameters unless it stands in quotes, and quotes may open or close in
    // the middle of one. A missing closing quote lets the stretch run to the end of the line. A
    // parameter that comes out empty is dropped even when quoted, so `"" a.mid` gives one entry,
    // not two. Shell characters such as ; and $( are plain text.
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
    // The path is 5005 characters long, and /close behind it shows that reading goes on correctly
    // after the long parameter.
    const QString longPath = QStringLiteral("/") + QString(5000, u'x') + QStringLiteral(".mid");
    EXPECT_EQ(splitCommandLine(QStringLiteral("\"%1\" /close").arg(longPath)),
              QStringList({longPath, QStringLiteral("/close")}));
}

TEST(DisplayName, IsTheTextAfterTheLastSlash) {
    // A backslash is no separator here, and a path ending in a slash has an empty name. Bytes that
    // are no UTF-8 show as one replacement character each, which is fit for display but no longer
    // names the file.
    const std::pair<const char*, const char*> rows[] = {
        {"/music/song.mid", "song.mid"},
        {"song.mid", "song.mid"},
        {"/music/", ""},
        {"", ""},
        {"/a.mid", "a.mid"},
        {"C:\\Music\\a.mid", "C:\\Music\\a.mid"},
        {"relative/dir/b.wav", "b.wav"},
        {"/\xd0\xbc/\xd0\xbf\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f.mid", "песня.mid"},
        {"/m/\xff\xfe.mid", "\xef\xbf\xbd\xef\xbf\xbd.mid"},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(displayName(decodeFileName(path)), QString::fromUtf8(name)) << path;
}

TEST(CommandLineParameters, AreEveryParameterAfterTheProgramsPathByteForByte) {
    const char* argv[] = {"/usr/bin/quavero", "-style",       "a b.mid", "\xff\xfe.mid", "/close",
                          "-reverse",         "\xd0\xbc.wav", "",        nullptr};
    const QStringList parameters = parametersOfCommandLine(8, argv);
    // Eight entries less the program's path leave seven. The empty last argument counts, unlike an
    // empty parameter in splitCommandLine. The size is asserted because the loop indexes up to 6.
    ASSERT_EQ(parameters.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(encodeFileName(parameters[i]), QByteArray(argv[i + 1])) << argv[i + 1];
    EXPECT_EQ(parameters[0], QStringLiteral("-style"));
    EXPECT_EQ(parameters[3], QStringLiteral("/close"));
    EXPECT_EQ(parameters[5], QStringLiteral("м.wav"));
    // A count of 1 holds just the program's path and a count of 0 not even that; both must give an
    // empty list.
    EXPECT_TRUE(parametersOfCommandLine(1, argv).isEmpty());
    EXPECT_TRUE(parametersOfCommandLine(0, argv).isEmpty());
}

struct UriRow {
    const char* uri;
    std::optional<QByteArray> path; // the bytes of the path, nothing where the text is no local URI
};

TEST(FileUri, ReadsAsThePathItNames) {
    // Scheme and host are matched without regard to case, and a host other than localhost makes
    // the URI not local. Escapes decode to raw bytes, so %FF becomes the single byte 0xff, while a
    // malformed one such as %zz stays as written. A bare # or ? ends the path, but %23 yields a #
    // within it.
    const UriRow rows[] = {
        {"file:///music/song.mid", "/music/song.mid"},
        {"file:///music/my%20song.mid", "/music/my song.mid"},
        {"file://localhost/music/a.mid", "/music/a.mid"},
        {"FILE://LocalHost/a.mid", "/a.mid"},
        {"file:/music/a.mid", "/music/a.mid"},
        {"file:///%D0%BF%D0%B5%D1%81%D0%BD%D1%8F.mid",
         "/\xd0\xbf\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f.mid"},
        {"file:///\xd0\xbc.mid", "/\xd0\xbc.mid"},
        {"file:///%FF%fe.mid", "/\xff\xfe.mid"},
        {"file:///100%.mid", "/100%.mid"},
        {"file:///a%2.mid", "/a%2.mid"},
        {"file:///a%zz.mid", "/a%zz.mid"},
        {"file:///a%23b.mid", "/a#b.mid"},
        {"file:///a.mid#fragment", "/a.mid"},
        {"file:///a.mid?query", "/a.mid"},
        {"file:///", "/"},
        {"file://server/share/a.mid", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:relative.mid", std::nullopt},
        {"file:", std::nullopt},
        {"http://example.org/a.mid", std::nullopt},
        {"/music/file:///a.mid", std::nullopt},
        {"file.mid", std::nullopt},
        {"", std::nullopt},
    };
    for (const UriRow& row : rows) {
        const std::optional<QString> path = localPathOfUri(decodeFileName(row.uri));
        // Asserted rather than expected, since both optionals are dereferenced below.
        ASSERT_EQ(path.has_value(), row.path.has_value()) << row.uri;
        if (path) {
            EXPECT_EQ(encodeFileName(*path), *row.path) << row.uri;
        }
        // A parameter that is no local URI is a path as it stands.
        EXPECT_EQ(encodeFileName(pathOfParameter(decodeFileName(row.uri))),
                  row.path.value_or(QByteArray(row.uri)))
            << row.uri;
    }
}

} // namespace

namespace {

TEST(UriList, GivesTheLocalSoundFilesInTheirOrder) {
    // Selection goes by name alone: the suffix counts in either case, and a trailing slash rules
    // out folder.mid/. The last two lines end in a bare newline and in nothing, and both must
    // still be read.
    const QByteArray list = "# dragged from a file manager\r\n"
                            "file:///m/b.wav\r\n"
                            "file:///m/notes.txt\r\n"
                            "file:///m/A.MID\r\n"
                            "http://example.org/remote.mid\r\n"
                            "file://elsewhere/m/c.mid\r\n"
                            "file:///m/folder.mid/\r\n"
                            "file:///m/no-suffix\r\n"
                            "file:///m/.wav\r\n"
                            "\r\n"
                            "file:///m/song%20one.Rmi\n"
                            "file:///m/%FF.wav";
    const QStringList files = soundFilesOfUriList(list);
    ASSERT_EQ(files.size(), 5);
    EXPECT_EQ(files[0], QStringLiteral("/m/b.wav"));
    EXPECT_EQ(files[1], QStringLiteral("/m/A.MID"));
    EXPECT_EQ(files[2], QStringLiteral("/m/.wav"));
    EXPECT_EQ(files[3], QStringLiteral("/m/song one.Rmi"));
    EXPECT_EQ(encodeFileName(files[4]), QByteArray("/m/\xff.wav"));
    EXPECT_TRUE(soundFilesOfUriList({}).isEmpty());
}

} // namespace
