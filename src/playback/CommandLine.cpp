/*
 * Turns command-line text and dragged URI lists into file names held as QString, leaving the rules
 * for URIs, suffixes and start-up parameters to the byte functions of playback::rule. Names go
 * through base::encodeFileName() on the way into those functions and base::decodeFileName() on the
 * way out, so a result is only as exact as that round trip. Nothing is kept between calls.
 * splitCommandLine() and parametersOfCommandLine() are two ways to a parameter list such as
 * startUpListOf() takes.
 */
#include "playback/CommandLine.h"

#include "base/FileNameBytes.h"
#include "playback/CommandLineRule.h"

#include <string>
#include <string_view>
#include <vector>

namespace quavero::playback {

namespace {

bool separates(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The view borrows the array's memory, so the array must outlive it. A temporary argument lasts to
// the end of the full expression, long enough here because the rule functions return values of
// their own.
std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString fileNameOf(const std::string& bytes) {
    return base::decodeFileName(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace

QStringList splitCommandLine(const QString& commandLine) {
    QStringList parameters;
    const qsizetype length = commandLine.size();
    qsizetype i = 0;
    for (;;) {
        // Blanks and empty pairs may alternate, so both are skipped until neither is left: "" "" a
        // gives just a.
        for (;;) {
            while (i < length && separates(commandLine.at(i)))
                ++i;
            if (i + 1 < length && commandLine.at(i) == u'"' && commandLine.at(i + 1) == u'"')
                i += 2;
            else
                break;
        }
        QString parameter;
        // Quoted stretches join with the text around them, so a"b c"d is the one parameter ab cd,
        // and a""b is ab.
        while (i < length && !separates(commandLine.at(i))) {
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
    // The escapes stand for the name's bytes, which need not be UTF-8.
    const std::optional<std::string> path =
        rule::localPathOfUri(bytesOf(base::encodeFileName(uri)));
    if (!path)
        return std::nullopt;
    return fileNameOf(*path);
}

bool isSoundFileName(const QString& path) {
    return rule::soundFileKindOf(bytesOf(base::encodeFileName(path))) != rule::SoundFileKind::other;
}

QStringList soundFilesOfUriList(QByteArrayView uriList) {
    QStringList files;
    for (QByteArrayView line : QByteArray(uriList.toByteArray()).split('\n')) {
        // Lines of a URI list end in CR LF; splitting at LF leaves the CR, which would otherwise
        // stay on the path's end and hide its suffix.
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

StartUpList startUpListOf(const QStringList& parameters) {
    std::vector<QByteArray> bytes;
    bytes.reserve(static_cast<std::size_t>(parameters.size()));
    for (const QString& parameter : parameters)
        bytes.push_back(base::encodeFileName(parameter));
    // The views point into bytes, so they are taken only once it is filled, and it must stay
    // unchanged until startUpCommandOf() returns.
    std::vector<std::string_view> parameterBytes;
    parameterBytes.reserve(bytes.size());
    for (const QByteArray& parameter : bytes)
        parameterBytes.push_back(bytesOf(parameter));
    const rule::StartUpCommand command = rule::startUpCommandOf(parameterBytes);
    StartUpList list;
    list.closeAfterPlay = command.closeAfterPlay;
    for (const std::string& file : command.files)
        list.files << fileNameOf(file);
    return list;
}

} // namespace quavero::playback
