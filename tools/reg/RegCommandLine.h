#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::reg {

// The parsed arguments of one run of the tool.
struct RegCommandLine {
    enum class Operation { Help, Query, Add, Delete, Export, Import };
    // Which value a command is about, if any.
    enum class ValueSelection { None, Named, Default, All };

    Operation operation = Operation::Help;
    QString keyName;
    QString fileName;
    ValueSelection valueSelection = ValueSelection::None;
    QString valueName;
    std::optional<QString> typeName;
    std::optional<QString> data;
    bool force = false;
    bool recursive = false;
    bool overwriteFile = false;

    // Raises RegToolError for bad syntax.
    static RegCommandLine parse(const QStringList& arguments);
    static QString usage();
};

} // namespace quavero::reg
