#include "settings/RegistryLimits.h"

namespace quavero::settings {

QString keyPathProblem(const QStringList& names) {
    if (names.size() > maximumKeyDepth) {
        return QStringLiteral("it nests %1 levels deep, more than the %2 allowed")
            .arg(names.size())
            .arg(maximumKeyDepth);
    }
    for (const QString& name : names) {
        if (name.size() > maximumKeyNameLength) {
            return QStringLiteral("the key name '%1...' has %2 characters, more than the %3 "
                                  "allowed")
                .arg(name.left(20))
                .arg(name.size())
                .arg(maximumKeyNameLength);
        }
    }
    return {};
}

QString valueNameProblem(const QString& name) {
    if (name.size() > maximumValueNameLength) {
        return QStringLiteral("the value name '%1...' has %2 characters, more than the %3 allowed")
            .arg(name.left(20))
            .arg(name.size())
            .arg(maximumValueNameLength);
    }
    return {};
}

QString valueSizeProblem(qsizetype size) {
    if (size > maximumValueSize) {
        return QStringLiteral("its data has %1 bytes, more than the %2 allowed for one value")
            .arg(size)
            .arg(maximumValueSize);
    }
    return {};
}

} // namespace quavero::settings
