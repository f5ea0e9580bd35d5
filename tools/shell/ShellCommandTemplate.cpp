#include "ShellCommandTemplate.h"

#include "playback/CommandLine.h"

namespace quavero::shell {

namespace {

// The placeholders of one parameter replaced, read once from left to right so that a "%" in the
// path itself is never taken for a placeholder.
QString substitutePlaceholders(const QString& parameter, const TargetFile& target) {
    QString result;
    result.reserve(parameter.size());
    const qsizetype length = parameter.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = parameter.at(i);
        if (c == u'%' && i + 1 < length) {
            const QChar next = parameter.at(i + 1);
            if (next == u'1' || next == u'L') {
                result += target.path;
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

} // namespace

QStringList expandShellCommand(const QString& commandTemplate, const TargetFile& target) {
    // The file name comes from outside and may hold any character but "/" and the zero byte:
    // blanks, tabs, newlines, quotes. Put into the command text before splitting, a double quote
    // in it would close the quoted "%1" and let the rest of the name become parameters of its
    // own (a "/close", another file, an option). Splitting the template first fixes the
    // parameters before the name is seen, so the path always stays inside the one parameter its
    // placeholder was in. No shell reads the result either, so "$(...)", backquotes and ";"
    // are plain characters.
    QStringList parameters = playback::splitCommandLine(commandTemplate);
    for (QString& parameter : parameters)
        parameter = substitutePlaceholders(parameter, target);
    return parameters;
}

} // namespace quavero::shell
