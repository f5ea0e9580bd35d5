/*
 * Splits a key name at its first backslash into a root and the key names below it, and joins a
 * root and a path back into a full name. parse checks the root, then empty names, then the limits,
 * and reports the first that fails; fullName checks nothing.
 */
#include "RegKeyName.h"

#include "RegToolError.h"
#include "settings/RegistryKeyPath.h"
#include "settings/RegistryLimits.h"

namespace quavero::reg {

using settings::RegistryRoot;

RegKeyName RegKeyName::parse(const QString& text) {
    const qsizetype separator = text.indexOf(QLatin1Char('\\'));
    const QString rootName = separator < 0 ? text : text.left(separator);
    const std::optional<RegistryRoot> root = settings::registryRootFromName(rootName);
    if (!root) {
        throw RegToolError(QStringLiteral("Invalid key name '%1': it must begin with HKLM, HKCU, "
                                          "HKCR or HKU, or the full name of one of them")
                               .arg(text));
    }
    const QString rest = separator < 0 ? QString() : text.mid(separator + 1);
    const std::optional<QStringList> names = settings::splitRegistryKeyPath(rest);
    if (!names) {
        throw RegToolError(
            QStringLiteral("Invalid key name '%1': it has an empty key name in it").arg(text));
    }
    if (const QString problem = settings::keyPathProblem(*names, settings::PhraseLanguage::english);
        !problem.isEmpty()) {
        // Long names are cut to 80 characters to keep the message readable. All three texts go
        // into one arg call, so a %1 inside the key name is not taken for a placeholder.
        throw RegToolError(
            QStringLiteral("Invalid key name '%1%2': %3")
                .arg(text.left(80), text.size() > 80 ? QStringLiteral("...") : QString(), problem));
    }
    return {*root, *names};
}

QString RegKeyName::fullName(RegistryRoot root, const QString& path) {
    const QString rootName = settings::registryRootName(root);
    // The root alone gets no trailing backslash.
    return path.isEmpty() ? rootName : rootName + QLatin1Char('\\') + path;
}

} // namespace quavero::reg
