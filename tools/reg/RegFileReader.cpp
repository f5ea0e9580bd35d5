#include "RegFileReader.h"

#include "RegKeyName.h"
#include "RegToolError.h"
#include "settings/RegistryLimits.h"

#include <QtEndian>
#include <utility>

namespace quavero::reg {

using settings::RegistryValue;
using settings::RegistryValueType;
// quavero-reg's texts are English, the limits' among them.
constexpr auto english = settings::PhraseLanguage::english;

namespace {

// The file is decoded in pieces of this many bytes.
constexpr qint64 readSize = qint64{64} * 1024;
// No line of a file within the limits is longer: a value's data as hex digits of UTF-16 text,
// with room for its name, escaped, and the rest of the line.
constexpr qsizetype maximumLineLength =
    8 * settings::maximumValueSize + 4 * settings::maximumValueNameLength + 1024;

const QString formatHeader = QStringLiteral("Windows Registry Editor Version 5.00");

int hexDigit(char16_t character) {
    if (character >= u'0' && character <= u'9') {
        return character - u'0';
    }
    if (character >= u'a' && character <= u'f') {
        return character - u'a' + 10;
    }
    if (character >= u'A' && character <= u'F') {
        return character - u'A' + 10;
    }
    return -1;
}

// Only hex digits, at least one and at most maximumLength: no sign, no "0x", no spaces.
std::optional<uint> hexNumber(QStringView digits, qsizetype maximumLength) {
    // The length limit also prevents overflow: callers allow 8 digits or 2, and 8 hex digits just
    // fit into 32 bits.
    if (digits.isEmpty() || digits.size() > maximumLength) {
        return std::nullopt;
    }
    uint number = 0;
    for (const QChar character : digits) {
        const int digit = hexDigit(character.unicode());
        if (digit < 0) {
            return std::nullopt;
        }
        number = number * 16 + static_cast<uint>(digit);
    }
    return number;
}

// Reads one line; knows the file and line for its messages.
class LineParser {
public:
    // Keeps references to the file name and the line, so both must live as long as the parser;
    // next() holds the line in a local variable for this.
    LineParser(const QString& fileName, int lineNumber, const QString& line)
        : fileName_(fileName), lineNumber_(lineNumber), line_(line) {}

    [[noreturn]] void fail(const QString& problem) const {
        throw RegToolError(
            QStringLiteral("%1 line %2: %3").arg(fileName_).arg(lineNumber_).arg(problem));
    }

    // The caller has checked for '[' and ']', which one character cannot both be, so the line has
    // at least two and the length below is not negative. Only the first '-' means deletion: [--A]
    // deletes the key -A.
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

    // The section's root and key names are copied in, so the change is complete without it. For
    // "Size"=dword:10 the quoted name ends with position_ at 6, consuming '=' moves it to 7, and
    // valueData() reads the number 16. After '@' the name stays empty, which means the default
    // value.
    RegFileChange valueChange(const RegFileChange& section) {
        RegFileChange change;
        change.root = section.root;
        change.keyNames = section.keyNames;
        change.lineNumber = lineNumber_;
        if (line_.startsWith(QLatin1Char('@'))) {
            position_ = 1;
        } else {
            change.valueName = quotedString();
            if (const QString problem = settings::valueNameProblem(change.valueName, english);
                !problem.isEmpty()) {
                fail(problem);
            }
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
        // byteList() limits only the bytes written in the file. Quoted strings have not been
        // measured yet, and text can grow on its way to UTF-8, where two bytes of UTF-16 may
        // become three.
        if (const QString problem = settings::valueSizeProblem(change.value.data.size(), english);
            !problem.isEmpty()) {
            fail(QStringLiteral("the value is too large: %1").arg(problem));
        }
        return change;
    }

private:
    void skipSpaces() {
        while (position_ < line_.size() && line_.at(position_).isSpace()) {
            ++position_;
        }
    }

    // Moves position_ only on a match, so alternatives can be tried one after another. Letter case
    // is ignored: DWORD: works like dword:.
    bool consume(const QString& text) {
        if (QStringView(line_).mid(position_).startsWith(text, Qt::CaseInsensitive)) {
            position_ += text.size();
            return true;
        }
        return false;
    }

    // Spaces may follow the data, but nothing else, not even a comment: "a"="b" ; note is refused.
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
            // An escaped pair is taken in one step, so its second character can neither close the
            // string nor begin another escape. In "C:\\a\b" the pair becomes one backslash and the
            // single one before b stays, giving C:\a\b.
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
            // Without a ')' the digits stay empty and hexNumber() refuses them, so close is a real
            // position by the time position_ is set from it.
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
        // The type decides how the bytes are read, so it has to be known first. For a text type
        // 41,00 becomes the single byte 41; for other types both bytes are kept.
        if (settings::isTextValueType(type)) {
            bytes = utf8FromUtf16LittleEndian(bytes);
        }
        return RegistryValue::fromBytes(type, bytes);
    }

    // Bytes as hex digits separated by commas, read in one pass: a file may hold a megabyte of
    // them on one line.
    QByteArray byteList() {
        const QStringView list = QStringView(line_).mid(position_).trimmed();
        QByteArray bytes;
        if (list.isEmpty()) {
            return bytes;
        }
        // A byte normally takes three characters with its comma: 0a,ff,10 has 8 characters, and 8
        // / 3 + 1 reserves exactly 3 bytes.
        bytes.reserve(list.size() / 3 + 1);
        qsizetype start = 0;
        for (;;) {
            qsizetype comma = list.indexOf(QLatin1Char(','), start);
            const bool last = comma < 0;
            if (last) {
                comma = list.size();
            }
            const QStringView digits = list.mid(start, comma - start).trimmed();
            // A trailing comma is harmless.
            if (last && digits.isEmpty() && start > 0) {
                break;
            }
            // Empty items in other places end up here and fail, since hexNumber() wants at least
            // one digit: 0a, gives one byte, while 0a,,ff and a lone comma are refused.
            const std::optional<uint> byte = hexNumber(digits, 2);
            if (!byte) {
                fail(QStringLiteral("bad byte '%1' in hex data: give two hex digits per byte, "
                                    "separated by commas")
                         .arg(digits.left(20)));
            }
            bytes.append(static_cast<char>(*byte));
            if (const QString problem = settings::valueSizeProblem(bytes.size(), english);
                !problem.isEmpty()) {
                // Reading stops at the first byte too many, so the full size is not known and the
                // message names the limit instead.
                fail(QStringLiteral("the value is too large: its data has more than the %1 bytes "
                                    "allowed for one value")
                         .arg(settings::maximumValueSize));
            }
            if (last) {
                break;
            }
            start = comma + 1;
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
        // The two halves of a surrogate pair are appended one after the other, and toUtf8() joins
        // them into one character.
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

// Also removes the carriage return that physicalLine() leaves on lines ending in CR LF, so a
// backslash before it is still seen as the last character.
QString withoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

} // namespace

RegFileReader::RegFileReader(const QString& fileName) : fileName_(fileName), file_(fileName) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw RegToolError(
            QStringLiteral("Cannot read %1: %2").arg(fileName_, file_.errorString()));
    }
    chooseEncoding();
    readHeader();
}

void RegFileReader::fail(const QString& problem) const {
    throw RegToolError(QStringLiteral("%1: %2").arg(fileName_, problem));
}

void RegFileReader::failAtLine(int lineNumber, const QString& problem) const {
    throw RegToolError(
        QStringLiteral("%1 line %2: %3").arg(fileName_).arg(lineNumber).arg(problem));
}

void RegFileReader::chooseEncoding() {
    // Only looked at, not taken, so that a file without a mark is decoded from its first byte.
    const QByteArray start = file_.peek(3);
    if (start.startsWith("\xFF\xFE")) {
        // Checked by size at the start, because the decoder would go on waiting for the missing
        // half. A file of 7 bytes has 5 after the mark and is refused.
        if ((file_.size() - 2) % 2 != 0) {
            fail(QStringLiteral("the UTF-16LE text is cut off in the middle of a character"));
        }
        file_.read(2);
        utf8_ = false;
        decoder_.emplace(QStringDecoder::Utf16LE);
        return;
    }
    if (start.startsWith("\xFE\xFF")) {
        fail(QStringLiteral("UTF-16 big-endian text is not supported; use UTF-8 or UTF-16LE"));
    }
    if (start.startsWith("\xEF\xBB\xBF")) {
        file_.read(3);
    }
    decoder_.emplace(QStringDecoder::Utf8);
}

bool RegFileReader::decodeMore() {
    if (endOfFile_) {
        return false;
    }
    const QByteArray bytes = file_.read(readSize);
    // Tested before the empty result, because a failed read also returns no bytes and would pass
    // for the end of the file.
    if (file_.error() != QFileDevice::NoError) {
        throw RegToolError(
            QStringLiteral("Cannot read %1: %2").arg(fileName_, file_.errorString()));
    }
    if (bytes.isEmpty()) {
        endOfFile_ = true;
        return false;
    }
    // A zero byte is valid UTF-8, so the decoder would not object. It is typical of UTF-16 without
    // a mark, where A is stored as 41 00.
    if (utf8_ && bytes.contains('\0')) {
        fail(QStringLiteral("the file has zero bytes in it; UTF-16 text needs a byte order mark"));
    }
    // The decoder keeps its state between calls, so a character split between two pieces is
    // completed by the next one.
    const QString text = decoder_->decode(bytes);
    if (decoder_->hasError()) {
        fail(utf8_ ? QStringLiteral("the file is not valid UTF-8 text")
                   : QStringLiteral("the file is not valid UTF-16LE text"));
    }
    if (text.contains(QChar(0))) {
        fail(QStringLiteral("the file has a zero character in it"));
    }
    pending_ += text;
    return true;
}

// Lines are taken by moving pendingStart_ forward; the used text is removed only when more must be
// read, which spares shifting pending_ for each short line. Both must change together, or the next
// search would begin at the wrong place.
std::optional<QString> RegFileReader::physicalLine() {
    for (;;) {
        const qsizetype lineBreak = pending_.indexOf(QLatin1Char('\n'), pendingStart_);
        if (lineBreak >= 0) {
            QString line = pending_.mid(pendingStart_, lineBreak - pendingStart_);
            pendingStart_ = lineBreak + 1;
            ++physicalLines_;
            return line;
        }
        // Checked before more is read, so a file without line breaks cannot fill the memory.
        // physicalLines_ counts finished lines, hence the + 1.
        if (pending_.size() - pendingStart_ > maximumLineLength) {
            failAtLine(physicalLines_ + 1,
                       QStringLiteral("the line is longer than %1 characters, more than a value "
                                      "within the limit of %2 bytes takes")
                           .arg(maximumLineLength)
                           .arg(settings::maximumValueSize));
        }
        pending_.remove(0, pendingStart_);
        pendingStart_ = 0;
        if (!decodeMore()) {
            // The last line may lack a line break. It is handed out once, and emptying pending_
            // makes the next call report the end.
            if (pending_.isEmpty()) {
                return std::nullopt;
            }
            ++physicalLines_;
            return std::exchange(pending_, QString());
        }
    }
}

std::optional<QString> RegFileReader::logicalLine() {
    for (;;) {
        std::optional<QString> first = physicalLine();
        if (!first) {
            return std::nullopt;
        }
        // Messages about a continued line give the number of its first physical line.
        lineNumber_ = physicalLines_;
        QString line = withoutTrailingSpace(*first);
        while (line.endsWith(QLatin1Char('\\'))) {
            const std::optional<QString> continuation = physicalLine();
            if (!continuation) {
                failAtLine(lineNumber_,
                           QStringLiteral("the file ends in the middle of a continued line"));
            }
            line.chop(1);
            line += withoutTrailingSpace(*continuation).trimmed();
            // Each piece may be short by itself, so the joined length is checked after every step.
            if (line.size() > maximumLineLength) {
                failAtLine(lineNumber_,
                           QStringLiteral("the continued line is longer than %1 characters, "
                                          "more than a value within the limit of %2 bytes takes")
                               .arg(maximumLineLength)
                               .arg(settings::maximumValueSize));
            }
        }
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';'))) {
            return line;
        }
    }
}

void RegFileReader::readHeader() {
    // Read as a logical line, so blank lines and comments may stand before the header. The header
    // itself must match exactly, letter case included.
    const std::optional<QString> line = logicalLine();
    if (!line) {
        fail(QStringLiteral("not a registry file: it must begin with the line '%1'")
                 .arg(formatHeader));
    }
    if (*line != formatHeader) {
        failAtLine(lineNumber_, QStringLiteral("not a registry file: it must begin with the line "
                                               "'%1'")
                                    .arg(formatHeader));
    }
}

std::optional<RegFileChange> RegFileReader::next() {
    const std::optional<QString> line = logicalLine();
    if (!line) {
        return std::nullopt;
    }
    LineParser parser(fileName_, lineNumber_, *line);
    if (line->startsWith(QLatin1Char('['))) {
        if (!line->endsWith(QLatin1Char(']'))) {
            parser.fail(QStringLiteral("a key line must end with ']'"));
        }
        // Deleted keys are remembered as well, so that a value line after one is refused and not
        // credited to the key before it.
        section_ = parser.keyChange();
        return section_;
    }
    if (line->startsWith(QLatin1Char('@')) || line->startsWith(QLatin1Char('"'))) {
        if (!section_) {
            parser.fail(QStringLiteral("a value comes before any [key] line"));
        }
        if (section_->kind == RegFileChange::Kind::DeleteKey) {
            parser.fail(QStringLiteral("a value follows a key that is deleted ([-...])"));
        }
        return parser.valueChange(*section_);
    }
    parser.fail(QStringLiteral("cannot understand '%1'").arg(line->left(60)));
}

} // namespace quavero::reg
