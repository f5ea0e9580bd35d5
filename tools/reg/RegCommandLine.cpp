/*
 * Turns the arguments of quavero-reg into a RegCommandLine, or throws a RegToolError that says
 * what is wrong with them. parse takes the operation from the first argument, then sorts the rest
 * into switches, their arguments and positionals, and at the end checks the number of positionals
 * and gives them their meaning as key or file. Only the form is checked here: key names, type
 * names and data are passed on as text. The usage text is kept here too and takes its limits from
 * the settings.
 */
#include "RegCommandLine.h"

#include "RegToolError.h"
#include "settings/RegistryLimits.h"

#include <array>
#include <utility>

namespace quavero::reg {

namespace {

constexpr auto usageHint = "Type \"quavero-reg /?\" for usage.";

// Compared exactly, so case matters here, unlike for the operations and the other switches.
bool isHelpSwitch(const QString& argument) {
    return argument == QLatin1String("/?") || argument == QLatin1String("-?") ||
           argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// Never returns, which is why parse can use an optional right after the check that raises for an
// empty one. Both texts go into a single arg call, so a %2 typed by the user inside `problem`
// stays as it is and is not replaced by the hint.
[[noreturn]] void raiseSyntax(const QString& problem) {
    throw RegToolError(
        QStringLiteral("Invalid syntax: %1. %2").arg(problem, QLatin1String(usageHint)));
}

std::optional<RegCommandLine::Operation> operationFromName(const QString& name) {
    using Operation = RegCommandLine::Operation;
    static const std::array<std::pair<const char*, Operation>, 5> operations{{
        {"query", Operation::Query},
        {"add", Operation::Add},
        {"delete", Operation::Delete},
        {"export", Operation::Export},
        {"import", Operation::Import},
    }};
    for (const auto& [operationName, operation] : operations) {
        // Case is ignored, so QUERY and Query both mean query. A name that matches none gives an
        // empty result, and the caller words the error.
        if (name.compare(QLatin1String(operationName), Qt::CaseInsensitive) == 0) {
            return operation;
        }
    }
    return std::nullopt;
}

// The switches each operation takes, written without their "/" or "-".
QStringList switchesOf(RegCommandLine::Operation operation) {
    using Operation = RegCommandLine::Operation;
    switch (operation) {
    case Operation::Query:
        return {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("s")};
    case Operation::Add:
        return {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("t"), QStringLiteral("d"),
                QStringLiteral("f")};
    case Operation::Delete:
        return {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("va"),
                QStringLiteral("f")};
    case Operation::Export:
        return {QStringLiteral("y")};
    // Import takes no switches, so `import x.reg /f` is refused with "import does not take /f".
    case Operation::Import:
    case Operation::Help:
        break;
    }
    return {};
}

// Only the switches the tool knows count as switches, so that a file path such as /home/x.reg
// is taken for the file it is.
std::optional<QString> switchName(const QString& argument) {
    // The union of the lists in switchesOf. A switch added there has to be added here as well, or
    // parse takes it for a positional and never looks it up.
    static const QStringList known{QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("va"),
                                   QStringLiteral("s"), QStringLiteral("t"),  QStringLiteral("d"),
                                   QStringLiteral("f"), QStringLiteral("y")};
    // A lone "/" or "-" has no name and counts as a positional.
    if (argument.size() < 2 ||
        (argument.front() != QLatin1Char('/') && argument.front() != QLatin1Char('-'))) {
        return std::nullopt;
    }
    // Lower case from here on, so /VE, -ve and /Ve are one and the same switch to parse.
    const QString name = argument.mid(1).toLower();
    // An unknown switch is not reported as such: in `query HKCU\A /z` the /z becomes a second
    // positional and ends in "unexpected argument '/z'".
    if (!known.contains(name)) {
        return std::nullopt;
    }
    return name;
}

} // namespace

RegCommandLine RegCommandLine::parse(const QStringList& arguments) {
    RegCommandLine commandLine;
    if (arguments.isEmpty()) {
        raiseSyntax(QStringLiteral("no operation given"));
    }
    if (isHelpSwitch(arguments.front())) {
        // Help is answered with the object as it was constructed, and the arguments after the
        // switch are not looked at.
        return commandLine;
    }
    const std::optional<Operation> operation = operationFromName(arguments.front());
    if (!operation) {
        raiseSyntax(QStringLiteral("unknown operation '%1' (use query, add, delete, export or "
                                   "import)")
                        .arg(arguments.front()));
    }
    commandLine.operation = *operation;
    const QString operationName = arguments.front().toLower();
    const QStringList allowedSwitches = switchesOf(*operation);

    QStringList seenSwitches;
    QStringList positionals;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // Help asked for later on throws away what was gathered so far. An error further left is
        // raised first, though, and a /? that follows /v, /t or /d has already been consumed as
        // that switch's argument.
        if (isHelpSwitch(argument)) {
            return RegCommandLine();
        }
        const std::optional<QString> name = switchName(argument);
        if (!name) {
            positionals.append(argument);
            continue;
        }
        // Tells a switch that belongs to another operation from one that is unknown: `query KEY
        // /f` ends here, since f is known but query does not take it.
        if (!allowedSwitches.contains(*name)) {
            raiseSyntax(QStringLiteral("%1 does not take /%2").arg(operationName, *name));
        }
        // Names are compared without their prefix and in lower case, so `/f -F` counts as given
        // twice.
        if (seenSwitches.contains(*name)) {
            raiseSyntax(QStringLiteral("/%1 is given twice").arg(*name));
        }
        seenSwitches.append(*name);
        const bool takesArgument = *name == QLatin1String("v") || *name == QLatin1String("t") ||
                                   *name == QLatin1String("d");
        QString switchArgument;
        if (takesArgument) {
            if (index + 1 >= arguments.size()) {
                raiseSyntax(QStringLiteral("/%1 needs an argument").arg(*name));
            }
            // The next argument is taken whatever it looks like, so `/d -5` and `/v /s` give the
            // data "-5" and a value named "/s". Moving the index on keeps the loop from reading it
            // again.
            switchArgument = arguments.at(++index);
        }
        if (*name == QLatin1String("v") || *name == QLatin1String("ve") ||
            *name == QLatin1String("va")) {
            // Reached only with two different switches of the three, such as /v and /ve, because
            // the same one twice was refused above.
            if (commandLine.valueSelection != ValueSelection::None) {
                raiseSyntax(QStringLiteral("give only one of /v, /ve and /va"));
            }
            commandLine.valueSelection = *name == QLatin1String("v")    ? ValueSelection::Named
                                         : *name == QLatin1String("ve") ? ValueSelection::Default
                                                                        : ValueSelection::All;
            // Only /v brings a name; for /ve and /va this stays an empty string, and
            // valueSelection tells which value is meant.
            commandLine.valueName = switchArgument;
        } else if (*name == QLatin1String("t")) {
            commandLine.typeName = switchArgument;
        } else if (*name == QLatin1String("d")) {
            commandLine.data = switchArgument;
        } else if (*name == QLatin1String("f")) {
            // Only recorded. parse accepts a delete without /f, so whoever carries out the
            // operation has to look at this.
            commandLine.force = true;
        } else if (*name == QLatin1String("s")) {
            commandLine.recursive = true;
        } else if (*name == QLatin1String("y")) {
            commandLine.overwriteFile = true;
        }
    }

    // Export needs a key and a file, import just a file, and the others just a key.
    const qsizetype expectedPositionals = *operation == Operation::Export ? 2 : 1;
    if (positionals.size() < expectedPositionals) {
        raiseSyntax(*operation == Operation::Import ? QStringLiteral("import needs a file name")
                    : *operation == Operation::Export
                        ? QStringLiteral("export needs a key and a "
                                         "file name")
                        : QStringLiteral("%1 needs a key name").arg(operationName));
    }
    if (positionals.size() > expectedPositionals) {
        // Names the first surplus argument: with one expected, `query A B C` reports B.
        raiseSyntax(
            QStringLiteral("unexpected argument '%1'").arg(positionals.at(expectedPositionals)));
    }
    // The single positional of an import is the file, so its key name is left unset. For export
    // the order is key, then file.
    if (*operation == Operation::Import) {
        commandLine.fileName = positionals.at(0);
    } else {
        commandLine.keyName = positionals.at(0);
        if (*operation == Operation::Export) {
            commandLine.fileName = positionals.at(1);
        }
    }
    // Only add takes /t and /d, so only add needs this check. `add KEY` alone is accepted, while
    // `add KEY /d 5` is refused because no value is named. What counts is whether the switch was
    // given, so empty data is caught as well.
    if (*operation == Operation::Add && commandLine.valueSelection == ValueSelection::None &&
        (commandLine.typeName || commandLine.data)) {
        raiseSyntax(
            QStringLiteral("/t and /d need /v NAME or /ve to say which value they are for"));
    }
    return commandLine;
}

// The limits come from the settings constants, so the text follows when they change. Each arg call
// fills the lowest placeholder left, so the four calls must stay in the order depth, key name,
// value name, data size.
QString RegCommandLine::usage() {
    return QStringLiteral(
               "quavero-reg: reads and changes the Quavero registry.\n"
               "\n"
               "  quavero-reg query KEY [/v NAME | /ve] [/s]\n"
               "      Lists the values and sub-keys of KEY; /v or /ve only that value, /s the "
               "whole\n"
               "      subtree.\n"
               "  quavero-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
               "      Makes KEY (with missing parents) and sets the value. An existing value is "
               "only\n"
               "      overwritten with /f.\n"
               "  quavero-reg delete KEY [/v NAME | /ve | /va] /f\n"
               "      Removes KEY with its subtree, or the value, or all values (/va) of KEY. The "
               "tool\n"
               "      never asks: /f is required.\n"
               "  quavero-reg export KEY FILE [/y]\n"
               "      Writes KEY and its subtree to FILE; an existing FILE is only replaced with "
               "/y.\n"
               "  quavero-reg import FILE\n"
               "      Applies FILE, all of it or nothing.\n"
               "\n"
               "KEY is ROOT\\path, ROOT one of HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER "
               "(HKCU),\n"
               "HKEY_CLASSES_ROOT (HKCR) and HKEY_USERS (HKU). /ve names the default value.\n"
               "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by "
               "\\0),\n"
               "REG_DWORD or REG_QWORD (decimal, or hexadecimal after 0x), REG_BINARY or REG_NONE "
               "(hex\n"
               "digits, two per byte).\n"
               "FILE is a registry text file, whose first line is\n"
               "\"Windows Registry Editor Version 5.00\"; it is written as UTF-8 and read as UTF-8 "
               "or,\n"
               "with a byte order mark, UTF-16LE.\n"
               "Keys nest at most %1 levels deep; a key name has at most %2 characters, a value "
               "name\n"
               "at most %3, and a value's data at most %4 bytes.\n"
               "\n"
               "The exit code is 0 on success and 1 on any error, which is told on stderr.\n")
        .arg(settings::maximumKeyDepth)
        .arg(settings::maximumKeyNameLength)
        .arg(settings::maximumValueNameLength)
        .arg(settings::maximumValueSize);
}

} // namespace quavero::reg
