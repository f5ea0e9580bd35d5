#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::settings {

// The association of ".wav" and ".mid" with one program in the class branch, and the rules that
// keep the commands the user had before it:
// - a command that already starts the program is never kept as a previous command;
// - restoring gives back only commands that start the program, and only for earlier ones that
//   are known and are not the program's own: otherwise the program's command stays, which works;
// - whether the association is in force is read from the class branch itself wherever an
//   extension has a type there, so that a stale flag can neither repeat an association nor skip
//   a restore.
//
// Each member reads and writes the shared store through TRegistry and raises ERegistryException
// as TRegistry does; callers make a click's steps one RegistryTransaction.
class FileTypeAssociation {
public:
    // What the class branch says about the program.
    enum class ClassBranchState {
        NamesProgram, // a command of a type of one of the extensions starts the program
        NamesOthers,  // the extensions have types, none of whose commands starts the program
        NoType,       // neither extension has a type: the class branch tells nothing
    };

    // programPath: the program's file, to which the commands hand the files.
    explicit FileTypeAssociation(QString programPath);

    const QString& programPath() const { return programPath_; }

    // ".wav" and ".mid"; ".rmi" keeps whatever association it has.
    static const QStringList& extensions();
    // The file type an extension names in the class branch; empty where it names none, or one
    // without a key.
    static QString typeOf(const QString& extension);
    // The command of a type's open verb; none where its command key is missing.
    static std::optional<QString> openCommandOf(const QString& type);

    // The program quoted, a blank and the quoted file placeholder.
    QString openCommand() const;
    // The open command and the switch that plays the file and ends the program after it.
    QString playCommand() const;
    // Whether the command line starts the program, the same file however it is written.
    bool startsProgram(const QString& command) const;

    ClassBranchState classBranchState() const;
    // The direction rule: whether the association is in force, from the flag the settings keep
    // and the class branch. The class branch decides where it tells anything; the flag only
    // where no extension has a type.
    static bool inForce(ClassBranchState state, bool flag);

    // Hands the extension's type to the program, keeping its earlier commands in the settings
    // key. An extension without a type (or whose type has no key) is skipped. A command key
    // missing under the type fails with "Failed to set data for ''"; a settings key that is
    // gone fails when an earlier command is to be kept.
    void associate(const QString& extension) const;
    // Gives the extension's type its earlier commands back where its commands start the program.
    // False when an earlier command is unknown (not kept, or kept as the program's own): that
    // command is left as it is.
    bool restore(const QString& extension) const;

    // For the error box, after restoring left the program's commands for these extensions.
    static QString previousCommandsUnknownMessage(const QStringList& extensions);

private:
    QString programPath_;
};

} // namespace quavero::settings
