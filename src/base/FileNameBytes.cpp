/*
 * Converts file names between raw bytes and UTF-16 text without losing bytes that are not UTF-8.
 * Decoding tries a whole sequence at each position and, where none is valid, stores that one byte
 * as a lone low surrogate. Encoding reverses this, and depends on the decoder never producing such
 * a surrogate from valid input. The display form gives up that way back.
 */
#include "base/FileNameBytes.h"

namespace quavero::base {

namespace {

constexpr char16_t keptByteBase = 0xDC00;
constexpr char16_t firstKeptByte = 0xDC80;
constexpr char16_t lastKeptByte = 0xDCFF;
constexpr char32_t replacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at bytes[at], and its length; 0 when none starts
// there (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
int validSequence(QByteArrayView bytes, qsizetype at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    // The smallest code point that needs this length. C0 AF would give 0x2F, below 0x80, and is
    // refused; accepted, it would be written back as the single byte 2F.
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        if (!isContinuation(byte))
            return 0;
        // Each continuation byte adds six bits: D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Refusing surrogates keeps the round trip exact: ED B2 80 would decode to U+DC80, which is
    // the mark for a kept byte 80, and three bytes would come back as one.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Does not check for surrogates; the caller sorts them out first.
void appendUtf8(QByteArray& bytes, char32_t codePoint) {
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isKeptByte(char16_t unit) {
    return unit >= firstKeptByte && unit <= lastKeptByte;
}

} // namespace

QString decodeFileName(QByteArrayView bytes) {
    QString name;
    // Enough for the whole name: no sequence gives more UTF-16 units than it has bytes.
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = validSequence(bytes, at, codePoint);
        if (length == 0) {
            // Only one byte is kept before decoding resumes, so E2 82 41 becomes U+DCE2, U+DC82
            // and a plain A.
            name +=
                QChar(static_cast<char16_t>(keptByteBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            name += QChar(QChar::highSurrogate(codePoint));
            name += QChar(QChar::lowSurrogate(codePoint));
        } else {
            name += QChar(static_cast<char16_t>(codePoint));
        }
        at += length;
    }
    return name;
}

QByteArray encodeFileName(QStringView name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // Pairs are tested before kept bytes, since a low half can lie in the same range: U+10080
        // is D800 DC80 and must become F0 90 82 80.
        if (QChar::isHighSurrogate(unit) && at + 1 < name.size() &&
            QChar::isLowSurrogate(name[at + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name[at + 1].unicode()));
            ++at;
        } else if (isKeptByte(unit)) {
            bytes += static_cast<char>(unit - keptByteBase);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, replacement); // no file name read here holds one
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString readableFileName(QStringView name) {
    // One unit replaces one unit, so length and positions stay as they were.
    QString text = name.toString();
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
            ++at; // a character beyond U+FFFF, whose second half may look like a kept byte
        else if (isKeptByte(text[at].unicode()))
            text[at] = QChar(static_cast<char16_t>(replacement));
    }
    return text;
}

} // namespace quavero::base
