/*
 * Runs the launch as a chain in which each step feeds the next: arguments, target file, command
 * template, parameter list, program start. Failures from these steps arrive as exceptions and end
 * as one message on stderr and exit code 1.
 */
#include "FileAssociation.h"
#include "ProgramStarter.h"
#include "ShellArguments.h"
#include "ShellCommandTemplate.h"
#include "ShellError.h"
#include "TargetFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <exception>

namespace {

void printError(const QString& message) {
    std::fprintf(stderr, "quavero-shell: %s\n", message.toLocal8Bit().constData());
}

} // namespace

// quavero-shell [VERB] FILE: runs the command the registry's class branch holds for FILE's type
// and VERB, in place of this process, so that its exit code is the program's own.
int main(int argc, char** argv) {
    using namespace quavero::shell;
    QList<QByteArray> parameters;
    for (int index = 1; index < argc; ++index)
        parameters << QByteArray(argv[index]);
    try {
        const ShellArguments arguments = ShellArguments::parse(parameters);
        if (arguments.action == ShellArguments::Action::ShowHelp) {
            std::fputs(ShellArguments::usage().toLocal8Bit().constData(), stdout);
            // Output to stdout may still be buffered, so the flush is where a failed write shows
            // up and turns the exit code to 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const TargetFile target = TargetFile::resolve(arguments.file);
        const QString command = findShellCommand(target.extension, arguments.verb);
        const QStringList program = expandShellCommand(command, target);
        // startProgram takes the first item without checking, so a command that splits into no
        // parameters has to stop here.
        if (program.isEmpty())
            throw ShellError(QStringLiteral("%1 files have no '%2' command")
                                 .arg(target.extension, arguments.verb));
        // Does not return: past this point the process is either the new program or in a handler
        // below.
        startProgram(program);
    } catch (const EQuaveroError& error) {
        printError(QString::fromStdString(error.what()));
    } catch (const std::exception& error) {
        printError(
            QStringLiteral("unexpected failure: %1").arg(QString::fromStdString(error.what())));
    }
    return 1;
}
