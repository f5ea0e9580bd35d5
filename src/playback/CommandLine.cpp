#include "playback/CommandLine.h"

namespace quavero::playback {

namespace {

bool separates(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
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
            if (i + 1 < length && commandLine.at(i) == u'"' && commandLine.at(i + 1) == u'"')
                i += 2;
            else
                break;
        }
        QString parameter;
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

QString displayName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace quavero::playback
