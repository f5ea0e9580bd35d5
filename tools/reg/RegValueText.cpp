/*
 * Converts registry values from command-line text and back to text for display.
 * valueFromCommandLine settles the type first, REG_SZ when none is named, then passes the data to
 * the parsing for that type. parseNumber and parseHexDigits check every character before they call
 * Qt's conversions, which are more lenient. displayValueData picks its form by type and falls back
 * to the raw bytes in hex.
 */
#include "RegValueText.h"

#include "RegToolError.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quavero::reg {

using settings::RegistryValue;
using settings::RegistryValueType;

namespace {

bool isHexDigit(QChar character) {
    return (character >= QLatin1Char('0') && character <= QLatin1Char('9')) ||
           (character >= QLatin1Char('a') && character <= QLatin1Char('f')) ||
           (character >= QLatin1Char('A') && character <= QLatin1Char('F'));
}

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDecimalDigit(QChar character) {
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

// Decimal (a minus sign allowed, stored as two's complement) or 0x hexadecimal, in `bits` bits.
std::optional<std::uint64_t> parseNumber(const QString& text, int bits) {
    // 64 bits need their own case because shifting a 64-bit number by 64 is undefined. For 32 bits
    // this gives 0xffffffff.
    const std::uint64_t largest =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        // One hex digit holds four bits, so 32 bits allow eight digits, leading zeros included.
        // This length limit also means the conversion below cannot overflow, so its result needs
        // no check.
        if (digits.isEmpty() || digits.size() > bits / 4 ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return std::nullopt;
        }
        return digits.toULongLong(nullptr, 16);
    }
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    // The largest 64-bit number has 20 digits. Some numbers of 20 digits are still too large,
    // which the fits flag catches. A minus before 0x is refused here, since x is not a decimal
    // digit.
    if (digits.isEmpty() || digits.size() > 20 ||
        !std::all_of(digits.begin(), digits.end(), isDecimalDigit)) {
        return std::nullopt;
    }
    bool fits = false;
    const std::uint64_t magnitude = digits.toULongLong(&fits, 10);
    if (!fits) {
        return std::nullopt;
    }
    if (!negative) {
        return magnitude <= largest ? std::optional(magnitude) : std::nullopt;
    }
    // The negative range reaches one further than the positive signed one: in 32 bits -2147483648
    // is accepted and -2147483649 is not.
    const std::uint64_t largestNegative = std::uint64_t{1} << (bits - 1);
    if (magnitude > largestNegative) {
        return std::nullopt;
    }
    // Negates in 64 bits and keeps the low bits: -1 in 32 bits becomes 0xffffffff. For -0 the
    // addition wraps around to 0.
    return (~magnitude + 1) & largest;
}

QByteArray parseHexDigits(const QString& text, RegistryValueType type) {
    // QByteArray::fromHex skips characters that are not hex digits, so without this check a typing
    // mistake would silently change the data. Empty text passes and gives no bytes.
    if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), isHexDigit)) {
        throw RegToolError(QStringLiteral("Invalid %1 data '%2': give hex digits, two for each "
                                          "byte")
                               .arg(settings::registryValueTypeName(type), text));
    }
    return QByteArray::fromHex(text.toLatin1());
}

RegistryValue multiTextFromCommandLine(const QString& data) {
    // Splitting empty text would give one empty string, which the loop below refuses; here it
    // means an empty list.
    if (data.isEmpty()) {
        return RegistryValue::fromMultiText({});
    }
    const QStringList texts = data.split(QStringLiteral("\\0"));
    for (const QString& text : texts) {
        // An empty string would end the list early and hide the ones after it.
        if (text.isEmpty()) {
            throw RegToolError(QStringLiteral("Invalid REG_MULTI_SZ data '%1': it has an empty "
                                              "string, which cannot be stored")
                                   .arg(data));
        }
    }
    return RegistryValue::fromMultiText(texts);
}

} // namespace

RegistryValue valueFromCommandLine(const std::optional<QString>& typeName,
                                   const std::optional<QString>& data) {
    RegistryValueType type = RegistryValueType::String;
    if (typeName) {
        const std::optional<RegistryValueType> named =
            settings::registryValueTypeFromName(*typeName);
        // Recognised type names outside this list are refused as well. The switch below relies on
        // that: only Binary and None can reach its default branch.
        const bool supported =
            named &&
            (*named == RegistryValueType::String || *named == RegistryValueType::ExpandString ||
             *named == RegistryValueType::MultiString || *named == RegistryValueType::DWord ||
             *named == RegistryValueType::QWord || *named == RegistryValueType::Binary ||
             *named == RegistryValueType::None);
        if (!supported) {
            throw RegToolError(QStringLiteral("Invalid type '%1': use REG_SZ, REG_EXPAND_SZ, "
                                              "REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY "
                                              "or REG_NONE")
                                   .arg(*typeName));
        }
        type = *named;
    }
    const QString text = data.value_or(QString());
    switch (type) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
        return RegistryValue::fromText(type, text);
    case RegistryValueType::MultiString:
        return multiTextFromCommandLine(text);
    case RegistryValueType::DWord: {
        // Leaving the data out means zero, but data given as an empty string goes to parseNumber
        // and is refused.
        const std::optional<std::uint64_t> number = data ? parseNumber(text, 32) : 0;
        if (!number) {
            throw RegToolError(QStringLiteral("Invalid REG_DWORD data '%1': give a decimal "
                                              "number or 0x and hex digits that fit in 32 bits")
                                   .arg(text));
        }
        return RegistryValue::fromDWord(static_cast<std::uint32_t>(*number));
    }
    case RegistryValueType::QWord: {
        // Absent and empty data differ here as they do for REG_DWORD.
        const std::optional<std::uint64_t> number = data ? parseNumber(text, 64) : 0;
        if (!number) {
            throw RegToolError(QStringLiteral("Invalid REG_QWORD data '%1': give a decimal "
                                              "number or 0x and hex digits that fit in 64 bits")
                                   .arg(text));
        }
        return RegistryValue::fromQWord(*number);
    }
    // With no data the text is empty, which makes a value of zero bytes.
    default:
        return RegistryValue::fromBytes(type, parseHexDigits(text, type));
    }
}

QString displayValueData(const RegistryValue& value) {
    switch (value.type) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
    case RegistryValueType::Link:
        return value.text();
    case RegistryValueType::MultiString:
        // Uses the separator that multiTextFromCommandLine splits at.
        return value.multiText().join(QStringLiteral("\\0"));
    case RegistryValueType::DWord:
        // Shown without leading zeros, so 255 is 0xff. Data that does not read as a number leaves
        // the switch and is shown as raw bytes, so damaged values stay visible.
        if (const std::optional<std::uint32_t> number = value.dword()) {
            return QStringLiteral("0x%1").arg(*number, 0, 16);
        }
        break;
    case RegistryValueType::QWord:
        if (const std::optional<std::uint64_t> number = value.qword()) {
            return QStringLiteral("0x%1").arg(*number, 0, 16);
        }
        break;
    default:
        break;
    }
    // Bytes appear in stored order, two digits each: 0a ff is shown as 0AFF, a form parseHexDigits
    // accepts. Empty data gives empty text.
    return QString::fromLatin1(value.data.toHex().toUpper());
}

} // namespace quavero::reg
