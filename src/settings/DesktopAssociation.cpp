#include "settings/DesktopAssociation.h"

#include "freedesktop/ExecLine.h"
#include "freedesktop/MimeAppsList.h"
#include "settings/ClassBranch.h"
#include "settings/ERegistryException.h"
#include "settings/ProgramDesktopEntry.h"
#include "settings/RegistryTransaction.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace quavero::settings {

namespace {

using freedesktop::DesktopApplication;
using freedesktop::MimeAppsList;
using freedesktop::MimeDefaults;

// An argument that is exactly one of these becomes a quoted "%1" in commandOf(). The list codes %F
// and %U are treated like the single ones, so the command takes one file.
const QStringList fileCodes{QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                            QStringLiteral("%U")};

// One argument of an Exec line in the class branch's notation: a field code inside it replaced,
// a "%" of its own doubled, so that only "%1" stands for the file.
QString classBranchArgument(const QString& argument, const freedesktop::DesktopEntry& entry) {
    QString result;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        // A "%" at the very end has no code after it and counts as a literal one. Elsewhere the
        // code is consumed with its "%": "--file=%f" becomes "--file=%1", and a name "50% more"
        // put in for %c becomes "50%% more".
        if (c != u'%' || i + 1 == argument.size()) {
            result += c == u'%' ? QStringLiteral("%%") : QString(c);
            continue;
        }
        const QChar code = argument.at(++i);
        switch (code.unicode()) {
        case 'f':
        case 'F':
        case 'u':
        case 'U':
            result += QStringLiteral("%1");
            break;
        case 'c':
            result +=
                QString(entry.value(QStringLiteral("Name"))).replace(u'%', QStringLiteral("%%"));
            break;
        case 'k':
            result += QString(entry.path()).replace(u'%', QStringLiteral("%%"));
            break;
        case '%':
            result += QStringLiteral("%%");
            break;
        default:
            break; // deprecated and unknown codes expand to nothing
        }
    }
    return result;
}

// An empty parameter would vanish from the joined command without quotes, and one with a character
// from 1 to 32 would fall apart into several.
bool needsQuotes(const QString& parameter) {
    return parameter.isEmpty() || std::any_of(parameter.begin(), parameter.end(), [](QChar c) {
               return c.unicode() >= 1 && c.unicode() <= 32;
           });
}

QString quoted(const QString& parameter) {
    return u'"' + parameter + u'"';
}

// The name the class branch gives an extension's type where the extension has none: the MIME
// type the desktop knows it by.
QString typeNameFor(const QString& extension) {
    if (QString named = readClassDefault(extension).value_or(QString()); !named.isEmpty())
        return named;
    return DesktopAssociation::mimeTypeOf(extension);
}

bool settingsKeyExists() {
    TRegistry registry;
    registry.SetRootKey(settingsRoot);
    return registry.KeyExists(settingsKeyPath);
}

// The desktop's default comes first: the keys it needs are made where they are missing.
void writeDefault(const DefaultValue& value) {
    if (!writeClassDefault(value, MissingKey::create))
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(value.keyPath));
}

} // namespace

void DesktopAssociation::Change::announce() const {
    // The folder is set only when followClassBranch() added the program's entry; a change to the
    // MIME lists alone needs no update of this cache.
    if (entryFolder_.isEmpty())
        return;
    // Only a cache of what the entries say: where the tool is missing or fails, desktops read
    // the entries themselves.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess update;
    update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    update.setStandardOutputFile(QProcess::nullDevice());
    update.start(tool, {QStringLiteral("--quiet"), entryFolder_});
    // The caller is held up while the tool runs, for at most ten seconds once it has started; then
    // it is killed. A tool that did not start leaves nothing to wait for.
    if (update.waitForStarted() && !update.waitForFinished(10000))
        update.kill();
}

DesktopAssociation::DesktopAssociation(FileTypeAssociation association,
                                       freedesktop::XdgDirectories directories)
    : association_(std::move(association)), directories_(std::move(directories)) {}

DesktopAssociation DesktopAssociation::ofProgram(const QString& programPath) {
    return DesktopAssociation(FileTypeAssociation(programPath),
                              freedesktop::XdgDirectories::fromEnvironment());
}

QString DesktopAssociation::mimeTypeOf(const QString& extension) {
    // The comparison is exact, so only a lower-case ".wav" with its dot is a wave type; other
    // extensions get the MIDI type.
    return extension == QLatin1String(".wav") ? QStringLiteral("audio/x-wav")
                                              : QStringLiteral("audio/midi");
}

// Builds the command argument by argument: an Exec line of player --play %U becomes "player"
// --play "%1". The program is always quoted, and later arguments only where needsQuotes() asks for
// it.
QString DesktopAssociation::commandOf(const freedesktop::DesktopEntry& entry) {
    QStringList parameters;
    const auto add = [&](const QString& parameter) {
        // The program is quoted as the program's own commands quote it.
        parameters << (parameters.isEmpty() || needsQuotes(parameter) ? quoted(parameter)
                                                                      : parameter);
    };
    for (const QString& argument : entry.execArguments()) {
        if (fileCodes.contains(argument)) {
            parameters << quoted(QStringLiteral("%1"));
        } else if (argument == QLatin1String("%i")) {
            // %i stands for two parameters, the option and the icon's name, or for none when the
            // entry has no icon.
            const QString icon = entry.value(QStringLiteral("Icon"));
            if (!icon.isEmpty()) {
                add(QStringLiteral("--icon"));
                add(classBranchArgument(icon, entry));
            }
        } else {
            const QString parameter = classBranchArgument(argument, entry);
            // A field code that expands to nothing leaves no parameter, as on the desktop.
            if (!parameter.isEmpty() || !argument.startsWith(u'%'))
                add(parameter);
        }
    }
    return parameters.join(u' ');
}

QByteArray DesktopAssociation::programEntry(const QString& programPath) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(installedDesktopEntry).split(u'\n')) {
        if (line.startsWith(QLatin1String("MimeType=")))
            continue;
        if (!line.startsWith(QLatin1String("Exec="))) {
            lines << line;
            continue;
        }
        // The entry's string escapes lie outside the Exec quoting, so they are undone first here
        // and put back last below. A line that cannot be split gives no arguments, and then there
        // is no program to replace.
        QStringList arguments =
            freedesktop::splitExec(freedesktop::DesktopEntry::unescapeString(line.mid(5)))
                .value_or(QStringList());
        // A "%" in the path is doubled so that it is not read as a field code when the entry is
        // run.
        if (!arguments.isEmpty())
            arguments.front() = QString(programPath).replace(u'%', QStringLiteral("%%"));
        lines << QStringLiteral("Exec=") +
                     freedesktop::DesktopEntry::escapeString(freedesktop::joinExec(arguments));
    }
    return lines.join(u'\n').toUtf8();
}

// Another desktop entry counts as the player too when its command starts the same program,
// whatever its id.
bool DesktopAssociation::namesProgram(const DesktopApplication& application) const {
    return application.id == programEntryId ||
           association_.startsProgram(commandOf(application.entry));
}

void DesktopAssociation::reflectDesktop() const {
    MimeDefaults desktop(directories_);
    for (const QString& extension : FileTypeAssociation::extensions()) {
        const std::optional<DesktopApplication> application =
            desktop.defaultApplication(mimeTypeOf(extension));
        if (!application)
            continue;
        const bool program = namesProgram(*application);
        const QString command =
            program ? association_.openCommand() : commandOf(application->entry);
        QString type = FileTypeAssociation::typeOf(extension);
        const std::optional<QString> current =
            type.isEmpty() ? std::nullopt : FileTypeAssociation::openCommandOf(type);
        if (current && (program ? association_.startsProgram(*current) : *current == command))
            continue;
        if (type.isEmpty()) {
            type = typeNameFor(extension);
            writeDefault({.keyPath = extension, .text = type});
        }
        const QString playKey = type + playCommandKey;
        if (program && current && settingsKeyExists()) {
            // The desktop took the type from the application the class branch named: that
            // application's commands are the earlier ones now, as if the player had associated.
            if (!classKeyExists(playKey))
                writeDefault({.keyPath = playKey, .text = QString()});
            association_.associate(extension);
            continue;
        }
        writeDefault({.keyPath = type + openCommandKey, .text = command});
        // The desktop has one command for an application; playing is opening with it.
        writeDefault({.keyPath = playKey, .text = program ? association_.playCommand() : command});
    }
}

FileTypeAssociation::ClassBranchState DesktopAssociation::reflectedState() const {
    // With a read-only registry the desktop's choice is not carried over, and the state is that of
    // the class branch as it stands. Otherwise commit() is reached only when reflectDesktop()
    // returns normally; an exception from writeDefault() skips it.
    if (!TRegistry::isReadOnly()) {
        RegistryTransaction transaction;
        reflectDesktop();
        transaction.commit();
    }
    return association_.classBranchState();
}

DesktopAssociation::Change DesktopAssociation::followClassBranch() const {
    MimeDefaults desktop(directories_);
    Change change;
    const QString entryFolder = directories_.dataHome + QStringLiteral("/applications");
    const QString entryPath = entryFolder + u'/' + programEntryId;
    for (const QString& extension : FileTypeAssociation::extensions()) {
        const QString type = FileTypeAssociation::typeOf(extension);
        if (type.isEmpty())
            continue;
        const QString mimeType = mimeTypeOf(extension);
        MimeAppsList& list = desktop.editList(desktop.userListPath(mimeType));
        const std::optional<QString> line = list.value(MimeAppsList::defaultApplications, mimeType);
        const QString ownFirst = programEntryId + u';';
        if (association_.startsProgram(
                FileTypeAssociation::openCommandOf(type).value_or(QString()))) {
            const std::optional<DesktopApplication> current = desktop.defaultApplication(mimeType);
            if (current && namesProgram(*current))
                continue;
            if (!desktop.application(programEntryId) && change.entryFolder_.isEmpty()) {
                freedesktop::makeFolder(entryFolder);
                change.files_.add(entryPath, freedesktop::readFileContents(entryPath).bytes,
                                  programEntry(association_.programPath()));
                change.entryFolder_ = entryFolder;
            }
            list.setValue(MimeAppsList::defaultApplications, mimeType,
                          line ? ownFirst + *line : programEntryId);
        } else if (line == programEntryId) {
            list.setValue(MimeAppsList::defaultApplications, mimeType, std::nullopt);
        } else if (line && line->startsWith(ownFirst)) {
            list.setValue(MimeAppsList::defaultApplications, mimeType, line->mid(ownFirst.size()));
        }
    }
    for (const MimeDefaults::ChangedList& changed : desktop.changedLists()) {
        // A list left with nothing in it held only the player's line, which associating put
        // into a file it made: the file goes again, so that where there was none, none is left.
        // A link stays, and so does the (empty) file it names.
        std::optional<QByteArray> after = changed.after;
        if (after->isEmpty() && !QFileInfo(changed.path).isSymLink())
            after.reset();
        change.files_.add(changed.path, changed.before, after);
    }
    change.files_.apply();
    return change;
}

} // namespace quavero::settings
