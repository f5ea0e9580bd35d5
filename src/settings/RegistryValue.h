#pragma once

#include "settings/RegistryValueType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quavero::settings {

// One stored value: its type tag and its data, kept as bytes so that a value of any length and
// any type can exist. Text is UTF-8 ending in a zero byte; REG_MULTI_SZ is each string ending in
// a zero byte, then one more zero byte; numbers are little-endian.
struct RegistryValue {
    RegistryValueType type = RegistryValueType::None;
    QByteArray data;

    static RegistryValue fromText(RegistryValueType type, const QString& text);
    static RegistryValue fromMultiText(const QStringList& texts);
    static RegistryValue fromDWord(std::uint32_t number);
    static RegistryValue fromQWord(std::uint64_t number);
    static RegistryValue fromBytes(RegistryValueType type, const QByteArray& bytes);

    // The text up to the first zero byte.
    QString text() const;
    // The strings up to the first empty one (the list's terminator).
    QStringList multiText() const;
    // The number when the data has exactly the number's size.
    std::optional<std::uint32_t> dword() const;
    std::optional<std::uint64_t> qword() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

} // namespace quavero::settings
