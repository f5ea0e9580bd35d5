#include "ProgramStarter.h"

#include "ShellError.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quavero::shell {

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isExecutableFile(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.constData(), X_OK) == 0;
}

QByteArray searchPath() {
    if (const char* path = std::getenv("PATH"))
        return QByteArray(path);
    // The system's own default, as the C library's search uses with $PATH unset.
    const size_t size = ::confstr(_CS_PATH, nullptr, 0);
    QByteArray fallback(static_cast<qsizetype>(size), '\0');
    if (size > 0)
        ::confstr(_CS_PATH, fallback.data(), size);
    return QByteArray(fallback.constData());
}

} // namespace

QByteArray findProgram(const QByteArray& program) {
    if (program.contains('/'))
        return program;
    for (const QByteArray& folder : searchPath().split(':')) {
        // An empty entry of $PATH stands for the current folder.
        QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    throw ShellError(QStringLiteral("cannot start %1: no such program was found in PATH")
                         .arg(QFile::decodeName(program)));
}

void startProgram(const QStringList& parameters) {
    const QString& program = parameters.first();
    QList<QByteArray> encoded;
    encoded.reserve(parameters.size());
    for (const QString& parameter : parameters)
        encoded << QFile::encodeName(parameter);
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& parameter : encoded)
        argv.push_back(parameter.data());
    argv.push_back(nullptr);

    const QByteArray executable = findProgram(encoded.first());
    std::fflush(nullptr);
    // execv and our own search rather than execvp: for a file the kernel cannot run, execvp
    // hands it to /bin/sh, and no shell may ever read a command built around a file name.
    ::execv(executable.constData(), argv.data());
    const int error = errno;
    throw ShellError(QStringLiteral("cannot start %1: %2").arg(program, reasonOf(error)));
}

} // namespace quavero::shell
