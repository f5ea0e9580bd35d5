#include "ShellCommandTemplate.h"

#include "playback/CommandLine.h"

namespace quavero::shell {

QStringList expandShellCommand(const QString& commandTemplate, const QString& filePath) {
    // The file name comes from outside and may hold any character but "/" and the zero byte:
    // blanks, tabs, newlines, quotes. Put into the command text before splitting, a double quote
    // in it would close the quoted "%1" and let the rest of the name become parameters of its
    // own (a "/close", another file, an option). Splitting the template first fixes the
    // parameters before the name is seen, so the path always stays inside the one parameter its
    // placeholder was in. No shell reads the result either, so "$(...)", backquotes and ";"
    // are plain characters.
    QStringList parameters = playback::splitCommandLine(commandTemplate);
    for (QString& parameter : parameters)
        parameter = substitutePlaceholders(parameter, filePath);
    return parameters;
}

QString substitutePlaceholders(const QString& parameter, const QString& filePath) {
    QString result;
    result.reserve(parameter.size());
    const qsizetype length = parameter.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = parameter.at(i);
        if (c == u'%' && i + 1 < length) {
            const QChar next = parameter.at(i + 1);
            if (next == u'1' || next == u'L') {
                result += filePath;
                ++i;
                continue;
            }
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace quavero::shell
