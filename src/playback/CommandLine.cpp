/*
 * Turns command lines, "file:" URIs and dragged URI lists into the paths of files to play.
 * localPathOfUri() is the centre: pathOfParameter() and soundFilesOfUriList() both go through it,
 * the first keeping text it refuses, the second dropping it. Paths pass through
 * base::decodeFileName(), so bytes that are not UTF-8 can still name their file. The functions
 * keep no state between calls.
 */
#include "playback/CommandLine.h"

#include "base/FileNameBytes.h"

namespace quavero::playback {

namespace {

bool separates(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hexadecimal digits stands for itself, as lenient readers take it.
QByteArray percentDecoded(QByteArrayView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" stays as it is; "%41" gives 4 *
        // 16 + 1 = 65, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

QStringList splitCommandLine(const QString& commandLine) {
    QStringList parameters;
    const qsizetype length = commandLine.size();
    qsizetype i = 0;
    for (;;) {
        for (;;) {
            while (i < length && separates(commandLine.at(i)))
                ++i;
            // Blanks may follow a skipped pair and another pair may follow those, hence the outer
            // loop. The pair is dropped even with text right behind it: ""abc gives abc.
            if (i + 1 < length && commandLine.at(i) == u'"' && commandLine.at(i + 1) == u'"')
                i += 2;
            else
                break;
        }
        QString parameter;
        while (i < length && !separates(commandLine.at(i))) {
            // Quotes may open in the middle of a parameter without ending it: a"b c"d gives the
            // single parameter ab cd.
            if (commandLine.at(i) == u'"') {
                ++i;
                while (i < length && commandLine.at(i) != u'"')
                    parameter += commandLine.at(i++);
                if (i < length)
                    ++i; // the closing quote
            } else {
                parameter += commandLine.at(i++);
            }
        }
        // An empty parameter (the end of the line, or a quoted empty stretch) ends the list.
        if (parameter.isEmpty())
            break;
        parameters << parameter;
    }
    return parameters;
}

QStringList parametersOfCommandLine(int argc, const char* const* argv) {
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters << base::decodeFileName(argv[i]);
    return parameters;
}

QString displayName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return base::readableFileName(slash < 0 ? QStringView(path) : QStringView(path).mid(slash + 1));
}

std::optional<QString> localPathOfUri(const QString& uri) {
    constexpr QStringView scheme = u"file:";
    if (!uri.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = QStringView(uri).mid(scheme.size());
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype pathStart = rest.indexOf(u'/');
        if (pathStart < 0)
            return std::nullopt;
        const QStringView host = rest.left(pathStart);
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        rest = rest.mid(pathStart);
    }
    if (!rest.startsWith(u'/'))
        return std::nullopt;
    // The cut comes before the escapes are decoded, so that an escaped "#" or "?" stays in the
    // name: "/a%23b#c" is cut to "/a%23b" and decoded to "/a#b".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'?' || rest[i] == u'#') {
            rest = rest.left(i);
            break;
        }
    }
    // The escapes stand for the name's bytes, which need not be UTF-8.
    return base::decodeFileName(percentDecoded(base::encodeFileName(rest)));
}

bool isSoundFileName(const QString& path) {
    static const QStringList soundSuffixes{QStringLiteral("mid"), QStringLiteral("rmi"),
                                           QStringLiteral("wav")};
    const QString name = displayName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last suffix counts: "a.wav.txt" is refused and "a.b.MID" accepted.
    return dot >= 0 && soundSuffixes.contains(name.mid(dot + 1).toLower());
}

QStringList soundFilesOfUriList(QByteArrayView uriList) {
    QStringList files;
    for (QByteArrayView line : QByteArray(uriList.toByteArray()).split('\n')) {
        // Trimming also removes the carriage return that a CRLF line ending leaves behind after
        // the split at "\n".
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const std::optional<QString> path = localPathOfUri(base::decodeFileName(line));
        if (!path)
            continue;
        if (isSoundFileName(*path))
            files << *path;
    }
    return files;
}

QString pathOfParameter(const QString& parameter) {
    return localPathOfUri(parameter).value_or(parameter);
}

} // namespace quavero::playback
