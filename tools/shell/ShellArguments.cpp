/*
 * Sorts the raw command-line bytes into a help request or a verb and a file name, decided by the
 * number of operands left after an optional leading "--". The bytes stay undecoded until their
 * role is known, because a file name must survive decoding exactly while a verb must fit into a
 * registry path. Input that fits neither form raises ShellError, so a returned Launch result has a
 * non-empty verb and file.
 */
#include "ShellArguments.h"

#include "ShellError.h"

#include <QFile>

namespace quavero::shell {

namespace {

const QString defaultVerb = QStringLiteral("open");

// Qt reads file names as UTF-8 here; a name that is not valid UTF-8 would come back with
// replacement characters and name another file, so it is refused rather than guessed at.
QString decodeFileName(const QByteArray& rawName) {
    QString name = QFile::decodeName(rawName);
    // Encoding back exposes a lossy decode: the single byte FF becomes U+FFFD, which encodes as
    // the three bytes EF BF BD and no longer matches.
    if (QFile::encodeName(name) != rawName)
        throw ShellError(QStringLiteral("the file name \"%1\" is not valid UTF-8 text; rename "
                                        "the file to open it")
                             .arg(name));
    return name;
}

QString checkedVerb(const QByteArray& rawVerb) {
    QString verb = QString::fromUtf8(rawVerb);
    // The verb becomes one key name in the class branch; a "\" would reach into other keys.
    if (verb.isEmpty() || verb.contains(u'\\'))
        throw ShellError(
            QStringLiteral("'%1' is not a verb (a name such as open or play)").arg(verb));
    return verb;
}

} // namespace

ShellArguments ShellArguments::parse(const QList<QByteArray>& parameters) {
    QList<QByteArray> operands = parameters;
    // Only the first "--" is dropped, and dropping it skips the help test: "-- --help" leaves one
    // operand, the file "--help". With two parameters, "--help x.mid" takes "--help" as the verb.
    if (!operands.isEmpty() && operands.first() == "--")
        operands.removeFirst();
    else if (operands.size() == 1 && operands.first() == "--help")
        return ShellArguments{Action::ShowHelp, {}, {}};

    ShellArguments arguments;
    if (operands.size() == 1) {
        arguments.verb = defaultVerb;
        arguments.file = decodeFileName(operands.at(0));
    } else if (operands.size() == 2) {
        arguments.verb = checkedVerb(operands.at(0));
        arguments.file = decodeFileName(operands.at(1));
    } else {
        throw ShellError(operands.isEmpty()
                             ? QStringLiteral("no file was given (try --help)")
                             : QStringLiteral("too many parameters: give a verb and one file "
                                              "(try --help)"));
    }
    // An empty name passes the round trip in decodeFileName, so it is refused here for both forms.
    if (arguments.file.isEmpty())
        throw ShellError(QStringLiteral("the file name is empty"));
    return arguments;
}

QString ShellArguments::usage() {
    // The text goes out without arg(), so "%1" and "%%" are printed as written.
    return QStringLiteral(
        "Usage: quavero-shell [VERB] FILE\n"
        "       quavero-shell --help\n"
        "\n"
        "Starts the program that the registry's class branch (HKEY_CLASSES_ROOT) associates\n"
        "with FILE's extension for VERB, as the desktop does when a file is opened. VERB is\n"
        "\"open\" when left out; the player also registers \"play\", which plays the file and\n"
        "closes. A first parameter is taken as the verb only when two are given; \"--\" before\n"
        "them ends the options.\n"
        "\n"
        "In the command, \"%1\" and \"%L\" stand for the file's full path and \"%%\" for \"%\".\n"
        "The exit code is the program's; 1 when it could not be started.\n");
}

} // namespace quavero::shell
