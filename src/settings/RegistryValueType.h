#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace quavero::settings {

// The type tag stored with every value. The numbers are those that registry text files write in
// hex(N) data, so that an exported file means the same wherever it is read; any other number may
// be stored and is kept as is.
enum class RegistryValueType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    DWordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    QWord = 11,
};

// "REG_SZ" and the like; a number without a name gives "REG_UNKNOWN(0x2a)" style text.
QString registryValueTypeName(RegistryValueType type);
// Accepts the names registryValueTypeName gives for the named types, in any letter case.
std::optional<RegistryValueType> registryValueTypeFromName(QStringView name);
// The types whose data is text: REG_SZ, REG_EXPAND_SZ, REG_LINK and REG_MULTI_SZ.
bool isTextValueType(RegistryValueType type);

} // namespace quavero::settings
