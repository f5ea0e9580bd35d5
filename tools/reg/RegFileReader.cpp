#include "RegFileReader.h"

#include "RegKeyName.h"
#include "RegToolError.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <cctype>
#include <optional>

using quavero::settings::RegistryValue;
using quavero::settings::RegistryValueType;

namespace {

const QString formatHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Only hex digits, at least one and at most maximumLength: no sign, no "0x", no spaces.
std::optional<uint> hexNumber(const QString& digits, qsizetype maximumLength) {
    if (digits.isEmpty() || digits.size() > maximumLength) {
        return std::nullopt;
    }
    for (const QChar character : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(character.toLatin1())) ||
            character.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    return digits.toUInt(nullptr, 16);
}

// Reads one line; knows the file and line for its messages.
class LineParser {
public:
    LineParser(const QString& fileName, int lineNumber, const QString& line)
        : fileName_(fileName), lineNumber_(lineNumber), line_(line) {}

    [[noreturn]] void fail(const QString& problem) const {
        throw RegToolError(
            QStringLiteral("%1 line %2: %3").arg(fileName_).arg(lineNumber_).arg(problem));
    }

    RegFileChange keyChange() const {
        QString name = line_.mid(1, line_.size() - 2);
        RegFileChange change;
        change.kind = RegFileChange::Kind::CreateKey;
        if (name.startsWith(QLatin1Char('-'))) {
            change.kind = RegFileChange::Kind::DeleteKey;
            name.remove(0, 1);
        }
        try {
            const RegKeyName key = RegKeyName::parse(name);
            change.root = key.root;
            change.keyNames = key.names;
        } catch (const RegToolError& error) {
            fail(QString::fromStdString(error.what()));
        }
        change.lineNumber = lineNumber_;
        return change;
    }

    RegFileChange valueChange(const RegFileChange& section) {
        RegFileChange change;
        change.root = section.root;
        change.keyNames = section.keyNames;
        change.lineNumber = lineNumber_;
        if (line_.startsWith(QLatin1Char('@'))) {
            position_ = 1;
        } else {
            change.valueName = quotedString();
        }
        skipSpaces();
        if (!consume(QStringLiteral("="))) {
            fail(QStringLiteral("expected '=' after the value name"));
        }
        skipSpaces();
        if (consume(QStringLiteral("-"))) {
            expectEnd();
            change.kind = RegFileChange::Kind::DeleteValue;
            return change;
        }
        change.kind = RegFileChange::Kind::SetValue;
        change.value = valueData();
        return change;
    }

private:
    void skipSpaces() {
        while (position_ < line_.size() && line_.at(position_).isSpace()) {
            ++position_;
        }
    }

    bool consume(const QString& text) {
        if (QStringView(line_).mid(position_).startsWith(text, Qt::CaseInsensitive)) {
            position_ += text.size();
            return true;
        }
        return false;
    }

    void expectEnd() {
        skipSpaces();
        if (position_ < line_.size()) {
            fail(QStringLiteral("unexpected text '%1' after the data").arg(line_.mid(position_)));
        }
    }

    // A string in quotes, with \\ and \" for a backslash and a quote; any other backslash is
    // taken as it stands.
    QString quotedString() {
        if (!consume(QStringLiteral("\""))) {
            fail(QStringLiteral("expected a quoted string"));
        }
        QString text;
        while (position_ < line_.size()) {
            const QChar character = line_.at(position_++);
            if (character == QLatin1Char('"')) {
                return text;
            }
            if (character == QLatin1Char('\\') && position_ < line_.size() &&
                (line_.at(position_) == QLatin1Char('\\') ||
                 line_.at(position_) == QLatin1Char('"'))) {
                text += line_.at(position_++);
                continue;
            }
            text += character;
        }
        fail(QStringLiteral("a quoted string is not closed"));
    }

    RegistryValue valueData() {
        if (position_ < line_.size() && line_.at(position_) == QLatin1Char('"')) {
            const QString text = quotedString();
            expectEnd();
            return RegistryValue::fromText(RegistryValueType::String, text);
        }
        if (consume(QStringLiteral("dword:"))) {
            const QString digits = line_.mid(position_).trimmed();
            const std::optional<uint> number = hexNumber(digits, 8);
            if (!number) {
                fail(QStringLiteral("bad dword data '%1': give up to 8 hex digits").arg(digits));
            }
            return RegistryValue::fromDWord(*number);
        }
        RegistryValueType type = RegistryValueType::Binary;
        if (consume(QStringLiteral("hex("))) {
            const qsizetype close = line_.indexOf(QLatin1Char(')'), position_);
            const QString digits = close < 0 ? QString() : line_.mid(position_, close - position_);
            const std::optional<uint> number = hexNumber(digits, 8);
            if (!number) {
                fail(QStringLiteral("bad type in hex(...): give the type as hex digits"));
            }
            type = static_cast<RegistryValueType>(*number);
            position_ = close + 1;
            if (!consume(QStringLiteral(":"))) {
                fail(QStringLiteral("expected ':' after hex(%1)").arg(digits));
            }
        } else if (!consume(QStringLiteral("hex:"))) {
            fail(QStringLiteral("unknown data '%1': expected a quoted string, dword:, hex: or "
                                "hex(type):, or - to delete the value")
                     .arg(line_.mid(position_)));
        }
        QByteArray bytes = byteList();
        if (quavero::settings::isTextValueType(type)) {
            bytes = utf8FromUtf16LittleEndian(bytes);
        }
        return RegistryValue::fromBytes(type, bytes);
    }

    QByteArray byteList() {
        const QString list = line_.mid(position_).trimmed();
        QByteArray bytes;
        if (list.isEmpty()) {
            return bytes;
        }
        QStringList items = list.split(QLatin1Char(','));
        // A trailing comma is harmless.
        if (items.size() > 1 && items.back().trimmed().isEmpty()) {
            items.removeLast();
        }
        for (const QString& item : items) {
            const QString digits = item.trimmed();
            const std::optional<uint> byte = hexNumber(digits, 2);
            if (!byte) {
                fail(QStringLiteral("bad byte '%1' in hex data: give two hex digits per byte, "
                                    "separated by commas")
                         .arg(digits));
            }
            bytes.append(static_cast<char>(*byte));
        }
        return bytes;
    }

    // The format keeps text types as UTF-16LE; the store keeps them as UTF-8.
    QByteArray utf8FromUtf16LittleEndian(const QByteArray& bytes) const {
        if (bytes.size() % 2 != 0) {
            fail(QStringLiteral("text data in hex must have an even number of bytes (UTF-16LE)"));
        }
        QString text;
        text.reserve(bytes.size() / 2);
        for (qsizetype index = 0; index < bytes.size(); index += 2) {
            text += QChar(qFromLittleEndian<quint16>(bytes.constData() + index));
        }
        return text.toUtf8();
    }

    const QString& fileName_;
    int lineNumber_;
    const QString& line_;
    qsizetype position_ = 0;
};

QString decodedText(const QByteArray& contents, const QString& fileName) {
    const auto fail = [&](const QString& problem) {
        throw RegToolError(QStringLiteral("%1: %2").arg(fileName, problem));
    };
    QString text;
    if (contents.startsWith("\xFF\xFE")) {
        const QByteArray body = contents.mid(2);
        if (body.size() % 2 != 0) {
            fail(QStringLiteral("the UTF-16LE text is cut off in the middle of a character"));
        }
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        text = decoder.decode(body);
        if (decoder.hasError()) {
            fail(QStringLiteral("the file is not valid UTF-16LE text"));
        }
    } else if (contents.startsWith("\xFE\xFF")) {
        fail(QStringLiteral("UTF-16 big-endian text is not supported; use UTF-8 or UTF-16LE"));
    } else {
        const QByteArray body = contents.startsWith("\xEF\xBB\xBF") ? contents.mid(3) : contents;
        if (body.contains('\0')) {
            fail(QStringLiteral("the file has zero bytes in it; UTF-16 text needs a byte order "
                                "mark"));
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(body);
        if (decoder.hasError()) {
            fail(QStringLiteral("the file is not valid UTF-8 text"));
        }
    }
    if (text.contains(QChar(0))) {
        fail(QStringLiteral("the file has a zero character in it"));
    }
    return text;
}

QString withoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

} // namespace

std::vector<RegFileChange> RegFileReader::read(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw RegToolError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    }
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw RegToolError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    }
    return parse(contents, fileName);
}

std::vector<RegFileChange> RegFileReader::parse(const QByteArray& contents,
                                                const QString& fileName) {
    const QStringList lines = decodedText(contents, fileName).split(QLatin1Char('\n'));
    std::vector<RegFileChange> changes;
    bool headerSeen = false;
    std::optional<RegFileChange> section;

    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        QString line = withoutTrailingSpace(lines.at(index));
        while (line.endsWith(QLatin1Char('\\'))) {
            if (index + 1 >= lines.size()) {
                throw RegToolError(QStringLiteral("%1 line %2: the file ends in the middle of a "
                                                  "continued line")
                                       .arg(fileName)
                                       .arg(lineNumber));
            }
            line.chop(1);
            line += withoutTrailingSpace(lines.at(++index)).trimmed();
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        LineParser parser(fileName, lineNumber, line);
        if (!headerSeen) {
            if (line != formatHeader) {
                parser.fail(QStringLiteral("not a registry file: it must begin with the line "
                                           "'%1'")
                                .arg(formatHeader));
            }
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                parser.fail(QStringLiteral("a key line must end with ']'"));
            }
            section = parser.keyChange();
            changes.push_back(*section);
            continue;
        }
        if (line.startsWith(QLatin1Char('@')) || line.startsWith(QLatin1Char('"'))) {
            if (!section) {
                parser.fail(QStringLiteral("a value comes before any [key] line"));
            }
            if (section->kind == RegFileChange::Kind::DeleteKey) {
                parser.fail(QStringLiteral("a value follows a key that is deleted ([-...])"));
            }
            changes.push_back(parser.valueChange(*section));
            continue;
        }
        parser.fail(QStringLiteral("cannot understand '%1'").arg(line.left(60)));
    }
    if (!headerSeen) {
        throw RegToolError(QStringLiteral("%1: not a registry file: it must begin with the line "
                                          "'%2'")
                               .arg(fileName, formatHeader));
    }
    return changes;
}
