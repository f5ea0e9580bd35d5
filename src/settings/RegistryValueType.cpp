/*
 * Maps type tags to their names and back through one table that both directions search, so a type
 * added there is known to both.
 */
#include "settings/RegistryValueType.h"

#include <array>
#include <utility>

namespace quavero::settings {

namespace {

// The count must match the entries: a slot left over would be filled with type 0 and a null name.
constexpr std::array<std::pair<RegistryValueType, const char*>, 12> typeNames{{
    {RegistryValueType::None, "REG_NONE"},
    {RegistryValueType::String, "REG_SZ"},
    {RegistryValueType::ExpandString, "REG_EXPAND_SZ"},
    {RegistryValueType::Binary, "REG_BINARY"},
    {RegistryValueType::DWord, "REG_DWORD"},
    {RegistryValueType::DWordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegistryValueType::Link, "REG_LINK"},
    {RegistryValueType::MultiString, "REG_MULTI_SZ"},
    {RegistryValueType::ResourceList, "REG_RESOURCE_LIST"},
    {RegistryValueType::FullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {RegistryValueType::ResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegistryValueType::QWord, "REG_QWORD"},
}};

} // namespace

QString registryValueTypeName(RegistryValueType type) {
    for (const auto& [knownType, name] : typeNames) {
        if (knownType == type) {
            return QString::fromLatin1(name);
        }
    }
    // A tag of 12 gives "REG_UNKNOWN(0xc)". Such text is not in the table, so
    // registryValueTypeFromName does not turn it back into a tag.
    return QStringLiteral("REG_UNKNOWN(0x%1)").arg(static_cast<std::uint32_t>(type), 0, 16);
}

std::optional<RegistryValueType> registryValueTypeFromName(QStringView name) {
    for (const auto& [knownType, knownName] : typeNames) {
        if (name.compare(QLatin1String(knownName), Qt::CaseInsensitive) == 0) {
            return knownType;
        }
    }
    return std::nullopt;
}

bool isTextValueType(RegistryValueType type) {
    // REG_MULTI_SZ counts as text too, though text() would give only its first string.
    return type == RegistryValueType::String || type == RegistryValueType::ExpandString ||
           type == RegistryValueType::Link || type == RegistryValueType::MultiString;
}

} // namespace quavero::settings
