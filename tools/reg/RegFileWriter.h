#pragma once

#include "settings/RegistryStore.h"

#include <QIODevice>
#include <QString>

namespace quavero::reg {

// Writes keys as a registry text file (its first line "Windows Registry Editor Version 5.00"),
// UTF-8 with CRLF, straight to the output: memory stays within what one value takes.
class RegFileWriter {
public:
    // Writes the file's first line at once.
    RegFileWriter(settings::RegistryStore& store, QIODevice& output);

    // Adds the key and then its whole subtree, each key before its sub-keys. Raises RegToolError
    // for a name the format cannot hold (one with a line break), a key nested deeper than a file
    // can hold, or a failed write.
    void addKey(settings::RegistryRoot root, settings::RegistryStore::KeyId key);
    // Ends the file with its final empty line.
    void finish();

    // One value line (possibly continued over several), without the final line break.
    static QString valueLine(const QString& name, const settings::RegistryValue& value);

private:
    void write(const QString& text);

    settings::RegistryStore& store_;
    QIODevice& output_;
};

} // namespace quavero::reg
