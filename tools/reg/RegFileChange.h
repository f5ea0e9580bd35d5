#pragma once

#include "settings/RegistryRoot.h"
#include "settings/RegistryValue.h"

#include <QString>
#include <QStringList>

namespace quavero::reg {

// One line's worth of change that an imported file asks for.
struct RegFileChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };

    Kind kind = Kind::CreateKey;
    settings::RegistryRoot root = settings::RegistryRoot::CurrentUser;
    QStringList keyNames;
    QString valueName;
    settings::RegistryValue value;
    int lineNumber = 0;
};

} // namespace quavero::reg
