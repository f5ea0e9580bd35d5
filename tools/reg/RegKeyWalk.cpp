/*
 * Walks a subtree depth first, using a vector as the stack of keys still to visit. Each turn takes
 * the last key, checks its depth, calls visit and only then lists its sub-keys, so changes visit
 * makes below that key are seen.
 */
#include "RegKeyWalk.h"

#include "RegKeyName.h"
#include "RegToolError.h"
#include "settings/RegistryLimits.h"

#include <vector>

namespace quavero::reg {

void walkSubtree(settings::RegistryStore& store, settings::RegistryRoot root,
                 settings::RegistryStore::KeyId start,
                 const std::function<void(const WalkedKey&)>& visit) {
    const std::optional<QString> startPath = store.keyPath(start);
    if (!startPath) {
        return;
    }
    // Depth is the number of names in the path: A\B has one backslash and counts 2. The root's
    // empty path needs its own case, or it would count 1.
    std::vector<WalkedKey> waiting{
        {start, *startPath, startPath->isEmpty() ? 0 : startPath->count(QLatin1Char('\\')) + 1}};
    while (!waiting.empty()) {
        // Taken out by value: the pushes below can reallocate the vector, and a reference into it
        // would dangle.
        const WalkedKey key = std::move(waiting.back());
        waiting.pop_back();
        // Checked as the walk goes, so keys before the deep one have already been visited when
        // this raises.
        if (key.depth > settings::maximumKeyDepth) {
            const QString name = RegKeyName::fullName(root, key.path);
            throw RegToolError(QStringLiteral("The key %1... lies %2 levels deep, more than the "
                                              "%3 a registry file can hold")
                                   .arg(name.left(80))
                                   .arg(key.depth)
                                   .arg(settings::maximumKeyDepth));
        }
        visit(key);
        const QStringList names = store.subKeyNames(key.id);
        // Last first, so that the first sub-key is visited next.
        for (auto name = names.crbegin(); name != names.crend(); ++name) {
            if (const std::optional<settings::RegistryStore::KeyId> subKey =
                    store.findSubKey(key.id, *name)) {
                waiting.push_back(
                    {*subKey, key.path.isEmpty() ? *name : key.path + QLatin1Char('\\') + *name,
                     key.depth + 1});
            }
        }
    }
}

} // namespace quavero::reg
