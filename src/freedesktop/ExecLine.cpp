/*
 * Converts between an Exec value and its list of arguments. splitExec scans once from left to
 * right, dropping quotes and their escapes; joinExec quotes each argument where needed and puts
 * one blank between them, so splitting its result gives the same list.
 */
#include "freedesktop/ExecLine.h"

#include <algorithm>

namespace quavero::freedesktop {

namespace {

bool separates(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool reserved(QChar c) {
    static const QString characters = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return characters.contains(c);
}

} // namespace

std::optional<QStringList> splitExec(const QString& exec) {
    QStringList arguments;
    const qsizetype length = exec.size();
    qsizetype i = 0;
    while (true) {
        while (i < length && separates(exec.at(i)))
            ++i;
        if (i == length)
            return arguments;
        QString argument;
        // Bare and quoted stretches that touch form one argument: a"b c"d gives "ab cd", and a
        // lone "" gives an empty argument.
        while (i < length && !separates(exec.at(i))) {
            if (exec.at(i) != u'"') {
                argument += exec.at(i++);
                continue;
            }
            ++i;
            for (;;) {
                if (i == length)
                    return std::nullopt;
                const QChar c = exec.at(i++);
                if (c == u'"')
                    break;
                if (c == u'\\' && i < length)
                    argument += exec.at(i++);
                else
                    argument += c;
            }
        }
        arguments << argument;
    }
}

QString quoteExecArgument(const QString& argument) {
    // An empty argument is quoted too, since it would otherwise vanish between the blanks.
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), reserved))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Inside quotes only these four take a backslash: a$b is written "a\$b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString joinExec(const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << quoteExecArgument(argument);
    return quoted.join(u' ');
}

} // namespace quavero::freedesktop
