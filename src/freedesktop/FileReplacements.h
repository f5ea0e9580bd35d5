#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace quavero::freedesktop {

// A file's bytes as read: none where it does not exist; error holds the errno where it exists
// but cannot be read (a folder, no permission).
struct FileContents {
    std::optional<QByteArray> bytes;
    int error = 0;
};
FileContents readFileContents(const QString& path);

// Files to be given new contents together. Each is replaced whole or not at all (written to a
// temporary file beside it, synced, renamed over it), so that no reader ever finds a file cut
// short; apply() replaces them in order and, where one fails, puts back those already replaced
// before it raises, so that the set is changed whole or not at all as well. undo() puts back
// everything apply() changed.
//
// A file that is a symbolic link is replaced where the link points, and the link stays. A new
// file gets the permissions a new file of this user gets; a replaced one keeps its own.
class FileReplacements {
public:
    // before: the contents the file had when after was worked out from them (none: no file).
    // Where after is none, the file is removed.
    void add(const QString& path, std::optional<QByteArray> before,
             std::optional<QByteArray> after);
    bool empty() const { return files_.empty(); }
    bool replaces(const QString& path) const;

    // Raises EDesktopFileError naming the file that failed and why, with every file as before.
    void apply();
    // Puts back what apply() changed, the last change first; raises EDesktopFileError where a
    // file could not be put back, after trying all of them.
    void undo();

private:
    struct File {
        QString path;
        std::optional<QByteArray> before;
        std::optional<QByteArray> after;
    };

    std::vector<File> files_;
    std::size_t applied_ = 0;
};

// Makes a folder and the folders above it that are missing; raises EDesktopFileError naming
// the one that cannot be made.
void makeFolder(const QString& path);

} // namespace quavero::freedesktop
