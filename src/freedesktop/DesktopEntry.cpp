/*
 * Turns the bytes of a desktop entry file into a map of decoded values and answers questions from
 * it. read loads the file and hands it to parse; the other queries look their keys up on each call
 * and store no results. An Exec value is decoded in two layers: string escapes in parse, then
 * quoting in splitExec once the arguments are asked for. Whether a program exists is checked on
 * disk at the time of the call.
 */
#include "freedesktop/DesktopEntry.h"

#include "base/FileNameBytes.h"
#include "freedesktop/ExecLine.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::freedesktop {

QString DesktopEntry::unescapeString(QStringView raw) {
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default:
            // Escapes of other kinds (";" in lists) are the reader's of that key to decode.
            text += u'\\';
            text += next;
        }
    }
    return text;
}

namespace {

bool isExecutableFile(const QString& path) {
    const QByteArray bytes = base::encodeFileName(path);
    struct stat status {};
    // stat follows links, so a link to a program counts. The regular file test rules out folders,
    // where X_OK means the right to enter.
    return ::stat(bytes.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(bytes.constData(), X_OK) == 0;
}

} // namespace

bool executableExists(const QString& program) {
    if (program.isEmpty())
        return false;
    // A name with a slash is taken as a path and not looked for in $PATH.
    if (program.contains(u'/'))
        return isExecutableFile(program);
    for (const QString& folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        if (isExecutableFile(folder + u'/' + program))
            return true;
    }
    return false;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll(), path);
}

std::optional<DesktopEntry> DesktopEntry::parse(QByteArrayView contents, const QString& path) {
    DesktopEntry entry;
    entry.path_ = path;
    bool inGroup = false;
    bool groupSeen = false;
    for (QByteArrayView line : QByteArray(contents.toByteArray()).split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        if (text.startsWith(u'[')) {
            // Keys of a group that appears twice are those of its first appearance.
            inGroup = text == QLatin1String("[Desktop Entry]") && !groupSeen;
            groupSeen = groupSeen || inGroup;
            continue;
        }
        const qsizetype equals = text.indexOf(u'=');
        // Drops lines without "=" and lines with nothing before it.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = text.left(equals).trimmed();
        // The first value of a repeated key wins.
        if (key.contains(u'[') || entry.values_.contains(key))
            continue;
        // The cut is at the first "=", so "Exec=env A=1 prog" keeps "env A=1 prog". Trimming comes
        // before decoding, so a blank written as "\s" at either end survives.
        entry.values_.insert(key, unescapeString(QStringView(text).mid(equals + 1).trimmed()));
    }
    if (!groupSeen)
        return std::nullopt;
    return entry;
}

bool DesktopEntry::isHidden() const {
    return value(QStringLiteral("Hidden")) == QLatin1String("true");
}

bool DesktopEntry::isApplication() const {
    return value(QStringLiteral("Type")) == QLatin1String("Application");
}

QStringList DesktopEntry::mimeTypes() const {
    // "audio/midi;audio/x-wav;" gives two types, as the empty part after the last ";" is skipped.
    return value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
}

QStringList DesktopEntry::execArguments() const {
    return splitExec(value(QStringLiteral("Exec"))).value_or(QStringList());
}

bool DesktopEntry::programExists() const {
    const QStringList arguments = execArguments();
    // Only the first argument is looked for: with "env A=1 prog" that is env.
    if (arguments.isEmpty() || !executableExists(arguments.front()))
        return false;
    const QString tryExec = value(QStringLiteral("TryExec"));
    return tryExec.isEmpty() || executableExists(tryExec);
}

QString DesktopEntry::escapeString(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The backslash is escaped too, or a literal backslash followed by "n" would be read back
        // as a line break.
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace quavero::freedesktop
