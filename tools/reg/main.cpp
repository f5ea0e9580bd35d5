#include "RegCommandLine.h"
#include "RegCommands.h"
#include "base/EQuaveroError.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace {

QString asSentence(const char* message) {
    QString sentence = QString::fromUtf8(message);
    if (!sentence.endsWith(QLatin1Char('.'))) {
        sentence += QLatin1Char('.');
    }
    return sentence;
}

} // namespace

using quavero::reg::RegCommandLine;
using quavero::reg::RegCommands;

// quavero-reg: the registry from the command line. Never asks anything, so that it can run in
// scripts with stdin closed; every error is one "ERROR: " line on stderr and exit code 1.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    QTextStream output(stdout);
    QTextStream errors(stderr);
    try {
        const RegCommandLine commandLine = RegCommandLine::parse(arguments);
        RegCommands commands(output);
        commands.run(commandLine);
        output.flush();
        return output.status() == QTextStream::Ok ? 0 : 1;
    } catch (const EQuaveroError& error) {
        output.flush();
        errors << "ERROR: " << asSentence(error.what()) << '\n';
    } catch (const std::exception& error) {
        output.flush();
        errors << "ERROR: unexpected failure: " << asSentence(error.what()) << '\n';
    }
    errors.flush();
    return 1;
}
