#pragma once

#include "settings/RegistryRoot.h"
#include "settings/RegistryValue.h"

#include <QString>
#include <QStringList>

// One line's worth of change that an imported file asks for.
struct RegFileChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };

    Kind kind = Kind::CreateKey;
    quavero::settings::RegistryRoot root = quavero::settings::RegistryRoot::CurrentUser;
    QStringList keyNames;
    QString valueName;
    quavero::settings::RegistryValue value;
    int lineNumber = 0;
};
