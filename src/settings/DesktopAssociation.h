#pragma once

#include "freedesktop/DesktopEntry.h"
#include "freedesktop/FileReplacements.h"
#include "freedesktop/MimeDefaults.h"
#include "freedesktop/XdgDirectories.h"
#include "settings/FileTypeAssociation.h"

#include <QByteArray>
#include <QString>

namespace quavero::settings {

// The class branch's types of ".wav" and ".mid" and the desktop's default applications for
// their MIME types, "audio/x-wav" and "audio/midi", kept in step:
// - The class branch reflects the desktop. Where the desktop opens a type with an application,
//   the type's open and play commands in the class branch are that application's command (its
//   Exec line, the file as "%1"), or the program's own commands where that application is the
//   program. Where the desktop has no application for a type, the class branch keeps what it
//   holds.
// - The desktop follows the class branch. Where a type's open command starts the program, the
//   program's desktop entry goes first on the type's default line in the user's
//   mimeapps.list, before whatever the line held; where it no longer does, the entry is taken
//   off the front of the line again, which leaves the line exactly as it was (or no line, where
//   there was none). So the desktop's own file keeps the previous default beside the saved
//   commands of the settings key, and the two come back together.
// ".rmi" is neither read nor written; nor is any file outside the user's own folders.
class DesktopAssociation {
public:
    // The desktop file ID of the program's entry.
    static inline const QString programEntryId = QStringLiteral("quavero.desktop");

    // A change of the desktop's files that has been made, for the caller to take back where the
    // registry's side of the same change cannot be made durable.
    class Change {
    public:
        // Raises EDesktopFileError where a file cannot be put back.
        void undo() { files_.undo(); }
        // Once the change stays: tells the desktop's caches about a desktop entry written.
        void announce() const;

    private:
        friend class DesktopAssociation;
        freedesktop::FileReplacements files_;
        QString entryFolder_; // where the program's entry was written; empty where it was not
    };

    DesktopAssociation(FileTypeAssociation association, freedesktop::XdgDirectories directories);
    // The program's association on the desktop the environment names.
    static DesktopAssociation ofProgram(const QString& programPath);

    const FileTypeAssociation& association() const { return association_; }

    // "audio/x-wav" for ".wav", "audio/midi" for ".mid".
    static QString mimeTypeOf(const QString& extension);
    // The command the entry's program is started with, as the class branch writes commands: the
    // program quoted, %f, %F, %u and %U as "%1", %c, %k and %i given their texts, other field
    // codes left out, a "%" of the line's own as "%%".
    static QString commandOf(const freedesktop::DesktopEntry& entry);
    // The installed desktop entry with the program's full path in every Exec line, and without
    // the types it offers to open: an entry written for the association alone changes no
    // choice the desktop makes by itself, for ".rmi" files or for these types once restored.
    static QByteArray programEntry(const QString& programPath);

    // Makes the class branch reflect the desktop's current defaults. Writes through TRegistry,
    // so that a caller's RegistryTransaction takes the writes.
    void reflectDesktop() const;
    // The class branch's state once it reflects the desktop; where the store takes changes,
    // reflectDesktop() runs first, in a transaction of its own.
    FileTypeAssociation::ClassBranchState reflectedState() const;
    // Makes the desktop's defaults follow the class branch, writing the program's desktop entry
    // to $XDG_DATA_HOME/applications where none is installed. Every file is replaced whole; where
    // one cannot be, EDesktopFileError is raised with all of them as they were.
    Change followClassBranch() const;

private:
    bool namesProgram(const freedesktop::DesktopApplication& application) const;

    FileTypeAssociation association_;
    freedesktop::XdgDirectories directories_;
};

} // namespace quavero::settings
