/*
 * Turns registry keys and values into registry file text and sends it to the output piece by
 * piece. The constructor writes the header line, so it precedes everything else; an addKey call
 * then walks one subtree and writes a bracketed line for a key, followed by its value lines, and
 * finish closes the file with an empty line. valueLine picks the form of one value: quoted text,
 * dword or hex bytes. Output goes through write, which raises on failure, so a failed export
 * leaves what was written before it in the output.
 */
#include "RegFileWriter.h"

#include "RegKeyName.h"
#include "RegKeyWalk.h"
#include "RegToolError.h"

#include <QtEndian>

namespace quavero::reg {

using settings::RegistryRoot;
using settings::RegistryStore;
using settings::RegistryValue;
using settings::RegistryValueType;

namespace {

constexpr auto lineBreak = "\r\n";
// Hex data is wrapped to keep lines within this width, like the editors that read the format.
constexpr qsizetype lineWidth = 80;

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString quotedString(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Data that a quoted string gives back exactly: valid UTF-8 on one line, one final zero byte.
bool isPlainText(const QByteArray& data) {
    // The first zero byte must also be the last byte. Empty data fails here too and goes out as
    // hex, which keeps it apart from an empty string stored as one zero byte.
    if (!data.endsWith('\0') || data.indexOf('\0') != data.size() - 1) {
        return false;
    }
    const QByteArray body = data.first(data.size() - 1);
    const QString text = QString::fromUtf8(body);
    // Decoding replaces invalid UTF-8 with a substitute character, so bytes that were not valid no
    // longer match after encoding back.
    return text.toUtf8() == body && !hasLineBreak(text);
}

// The format keeps text types as UTF-16LE; the store keeps them as UTF-8.
QByteArray utf16LittleEndian(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    // Two bytes for each UTF-16 unit, so a character outside the basic plane takes four. The loop
    // fills every byte, which is why the array can start uninitialized.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < text.size(); ++index) {
        qToLittleEndian<quint16>(text.at(index).unicode(), bytes.data() + index * 2);
    }
    return bytes;
}

// The line arrives with its name and type prefix already in it, and their length counts towards
// the first wrap. A long name can therefore wrap before the first byte.
QString hexList(QString line, const QByteArray& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    line.reserve(line.size() + bytes.size() * 3 + bytes.size() / 8);
    qsizetype lineLength = line.size();
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const bool more = index + 1 < bytes.size();
        const qsizetype itemLength = more ? 3 : 2;
        // The extra 1 keeps room for the continuation backslash. A continuation line starts at 2
        // columns and takes 25 bytes: at 77, another byte with its comma would need 81.
        if (lineLength + itemLength + 1 > lineWidth) {
            line += QLatin1String("\\") + QLatin1String(lineBreak) + QLatin1String("  ");
            lineLength = 2;
        }
        // Plain char may be signed; without the cast, bytes from 0x80 up could give a negative
        // index into the digits.
        const auto byte = static_cast<quint8>(bytes.at(index));
        line += QLatin1Char(digits[byte >> 4]);
        line += QLatin1Char(digits[byte & 0xf]);
        if (more) {
            line += QLatin1Char(',');
        }
        lineLength += itemLength;
    }
    return line;
}

} // namespace

RegFileWriter::RegFileWriter(RegistryStore& store, QIODevice& output)
    : store_(store), output_(output) {
    write(QStringLiteral("Windows Registry Editor Version 5.00") + QLatin1String(lineBreak));
}

void RegFileWriter::write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // A device returns -1 on error and may also take fewer bytes than given; both count as
    // failure.
    if (output_.write(bytes) != bytes.size()) {
        throw RegToolError(QStringLiteral("Cannot write the file: %1").arg(output_.errorString()));
    }
}

QString RegFileWriter::valueLine(const QString& name, const RegistryValue& value) {
    if (hasLineBreak(name)) {
        throw RegToolError(QStringLiteral("Cannot export the value %1: its name has a line break")
                               .arg(quotedString(name)));
    }
    // The unnamed value is a bare @. A value really named @ is quoted, so the two stay distinct.
    const QString start =
        (name.isEmpty() ? QStringLiteral("@") : quotedString(name)) + QLatin1Char('=');
    // Text that quotes cannot give back exactly falls through to the hex form below, which carries
    // its type number.
    if (value.type == RegistryValueType::String && isPlainText(value.data)) {
        return start + quotedString(value.text());
    }
    // Eight digits padded with zeros: 255 becomes dword:000000ff. DWord data that does not read as
    // a number is kept byte for byte as hex instead.
    if (const std::optional<std::uint32_t> number = value.dword();
        number && value.type == RegistryValueType::DWord) {
        return start + QStringLiteral("dword:%1").arg(*number, 8, 16, QLatin1Char('0'));
    }
    const QString kind =
        value.type == RegistryValueType::Binary
            ? QStringLiteral("hex:")
            : QStringLiteral("hex(%1):").arg(static_cast<std::uint32_t>(value.type), 0, 16);
    const QByteArray bytes =
        settings::isTextValueType(value.type) ? utf16LittleEndian(value.data) : value.data;
    return hexList(start + kind, bytes);
}

void RegFileWriter::addKey(RegistryRoot root, RegistryStore::KeyId key) {
    walkSubtree(store_, root, key, [&](const WalkedKey& walked) {
        const QString keyName = RegKeyName::fullName(root, walked.path);
        if (hasLineBreak(keyName)) {
            throw RegToolError(
                QStringLiteral("Cannot export the key '%1': its name has a line break")
                    .arg(keyName));
        }
        // The leading line break puts an empty line between the header or the previous key's
        // values and this key.
        write(QLatin1String(lineBreak) + QLatin1Char('[') + keyName + QLatin1Char(']') +
              QLatin1String(lineBreak));
        for (const QString& name : store_.valueNames(walked.id)) {
            if (const std::optional<RegistryValue> value = store_.readValue(walked.id, name)) {
                write(valueLine(name, *value) + QLatin1String(lineBreak));
            }
        }
    });
}

void RegFileWriter::finish() {
    write(QLatin1String(lineBreak));
}

} // namespace quavero::reg
