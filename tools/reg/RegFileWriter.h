#pragma once

#include "settings/RegistryStore.h"

#include <QByteArray>
#include <QString>

// Writes keys in the "Windows Registry Editor Version 5.00" text format, as UTF-8 with CRLF.
class RegFileWriter {
public:
    explicit RegFileWriter(quavero::settings::RegistryStore& store);

    // Adds the key and then its whole subtree, each key before its sub-keys. Raises RegToolError
    // for a name the format cannot hold (one with a line break).
    void addKey(quavero::settings::RegistryRoot root, quavero::settings::RegistryStore::KeyId key);

    QByteArray contents() const;

    // One value line (possibly continued over several), without the final line break.
    static QString valueLine(const QString& name, const quavero::settings::RegistryValue& value);

private:
    quavero::settings::RegistryStore& store_;
    QString text_;
};
