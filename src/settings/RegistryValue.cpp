/*
 * Builds the stored bytes from C++ values and decodes them again. The decoders look only at the
 * bytes, not at the type tag, so a caller that cares about the type compares it first.
 */
#include "settings/RegistryValue.h"

#include <QtEndian>

namespace quavero::settings {

RegistryValue RegistryValue::fromText(RegistryValueType type, const QString& text) {
    QByteArray data = text.toUtf8();
    data.append('\0');
    return {type, data};
}

RegistryValue RegistryValue::fromMultiText(const QStringList& texts) {
    QByteArray data;
    for (const QString& text : texts) {
        data.append(text.toUtf8());
        data.append('\0');
    }
    // Closes the list: "a" and "b" become 61 00 62 00 00, and an empty list becomes a single zero
    // byte.
    data.append('\0');
    return {RegistryValueType::MultiString, data};
}

RegistryValue RegistryValue::fromDWord(std::uint32_t number) {
    QByteArray data(sizeof number, Qt::Uninitialized);
    qToLittleEndian(number, data.data());
    return {RegistryValueType::DWord, data};
}

RegistryValue RegistryValue::fromQWord(std::uint64_t number) {
    QByteArray data(sizeof number, Qt::Uninitialized);
    qToLittleEndian(number, data.data());
    return {RegistryValueType::QWord, data};
}

RegistryValue RegistryValue::fromBytes(RegistryValueType type, const QByteArray& bytes) {
    return {type, bytes};
}

QString RegistryValue::text() const {
    // Data without a zero byte is taken whole.
    const qsizetype end = data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? data : data.first(end));
}

QStringList RegistryValue::multiText() const {
    QStringList texts;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\0', start);
        if (end < 0) {
            // A last string without its zero still counts; start then moves past the size and ends
            // the loop.
            end = data.size();
        }
        if (end == start) {
            break;
        }
        texts.append(QString::fromUtf8(data.sliced(start, end - start)));
        start = end + 1;
    }
    return texts;
}

std::optional<std::uint32_t> RegistryValue::dword() const {
    // The conversion below reads four bytes whatever the size, so shorter data must not reach it.
    if (data.size() != sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return qFromLittleEndian<std::uint32_t>(data.constData());
}

std::optional<std::uint64_t> RegistryValue::qword() const {
    if (data.size() != sizeof(std::uint64_t)) {
        return std::nullopt;
    }
    return qFromLittleEndian<std::uint64_t>(data.constData());
}

} // namespace quavero::settings
