/*
 * Covers changing several files as one step: add records a path with its bytes before and after,
 * apply carries all of them out, and undo takes them back. A missing value stands for no file, so
 * the same call can also create or remove. The tests look at contents, modes, links and leftover
 * files after success, after undo and after a failure halfway. makeFolder is tested beside it,
 * with the same error type.
 */
#include "freedesktop/FileReplacements.h"

#include "DesktopFolders.h"
#include "freedesktop/EDesktopFileError.h"

#include <sys/stat.h>

namespace {

using quavero::freedesktop::FileReplacements;
using quavero::freedesktop::makeFolder;

class FileReplacementsTest : public DesktopFolders {
protected:
    // stat follows links, so the mode is that of the file a link leads to. The mask drops the file
    // type bits, which lets the result be compared with a plain 0600.
    static mode_t modeOf(const QString& path) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mode & 07777;
    }
    // Nothing is left behind beside the files: no temporary file of a replacement.
    void expectOnlyFiles(const QString& folder, const QStringList& names) {
        // Hidden and System bring in dot files and broken links, which a plain listing would leave
        // out. The names come sorted, so callers give theirs in alphabetical order.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot),
                  names);
    }
};

TEST_F(FileReplacementsTest, ReplacesWholeFilesKeepingTheirPermissionsAndLinks) {
    const QString folder = root + "/files";
    writeFile(folder + "/private", "old private");
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/private").constData(), 0600), 0);
    writeFile(folder + "/target", "old target");
    ASSERT_TRUE(QFile::link(folder + "/target", folder + "/link"));
    writeFile(folder + "/removed", "to go");

    FileReplacements files;
    files.add(folder + "/private", "old private", "new private");
    // The change names the link, but the old bytes given are those of the target, because reading
    // goes through the link.
    files.add(folder + "/link", "old target", "new target");
    files.add(folder + "/new", std::nullopt, "new file");
    files.add(folder + "/removed", "to go", std::nullopt);
    files.apply();

    EXPECT_EQ(fileBytes(folder + "/private"), "new private");
    EXPECT_EQ(modeOf(folder + "/private"), 0600u);
    EXPECT_TRUE(QFileInfo(folder + "/link").isSymLink()) << "the link stays a link";
    EXPECT_EQ(fileBytes(folder + "/target"), "new target");
    EXPECT_EQ(fileBytes(folder + "/new"), "new file");
    EXPECT_FALSE(QFileInfo::exists(folder + "/removed"));
    expectOnlyFiles(folder, {"link", "new", "private", "target"});

    // Undo needs both kinds of reversal here: "new" had no file before and must disappear, while
    // "removed" must come back with its old bytes.
    files.undo();
    EXPECT_EQ(fileBytes(folder + "/private"), "old private");
    EXPECT_EQ(modeOf(folder + "/private"), 0600u);
    EXPECT_EQ(fileBytes(folder + "/target"), "old target");
    EXPECT_TRUE(QFileInfo(folder + "/link").isSymLink());
    EXPECT_EQ(fileBytes(folder + "/removed"), "to go");
    expectOnlyFiles(folder, {"link", "private", "removed", "target"});
}

TEST_F(FileReplacementsTest, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
    const QString folder = root + "/files";
    writeFile(folder + "/first", "first before");
    // A file stands where the third one's folder should be: not even root can write there.
    writeFile(folder + "/blocked", "a file, not a folder");

    FileReplacements files;
    files.add(folder + "/first", "first before", "first after");
    files.add(folder + "/second", std::nullopt, "second after");
    // The change that must fail is added last, so two good ones stand before it: a rewrite to be
    // restored and a new file to be absent afterwards.
    files.add(folder + "/blocked/third", std::nullopt, "third after");
    try {
        files.apply();
        ADD_FAILURE() << "a file was written inside a file";
    } catch (const EDesktopFileError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Не удалось записать файл «" + folder + "/blocked/third»: часть пути — не папка");
    }
    EXPECT_EQ(fileBytes(folder + "/first"), "first before");
    EXPECT_FALSE(QFileInfo::exists(folder + "/second"));
    expectOnlyFiles(folder, {"blocked", "first"});
}

TEST_F(FileReplacementsTest, MakesMissingFoldersOrSaysWhichCannotBeMade) {
    makeFolder(root + "/a/b/c");
    EXPECT_TRUE(QFileInfo(root + "/a/b/c").isDir());
    makeFolder(root + "/a/b/c"); // already there

    writeFile(root + "/file", "x");
    // The two paths fail differently: in the first a parent is a file, in the second the folder's
    // own place is taken by one.
    for (const QString& path : {root + "/file/applications", root + "/file"}) {
        try {
            makeFolder(path);
            ADD_FAILURE() << path.toStdString() << " was made";
        } catch (const EDesktopFileError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Не удалось создать папку «"))
                << error.what();
        }
    }
}

} // namespace
