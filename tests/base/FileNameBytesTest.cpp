#include "base/FileNameBytes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using quavero::base::decodeFileName;
using quavero::base::encodeFileName;
using quavero::base::readableFileName;

struct NameRow {
    QByteArray bytes;
    const char* readable; // UTF-8 of the name as it is shown
};

const NameRow names[] = {
    {"", ""},
    {"/music/song.mid", "/music/song.mid"},
    {"/\xd0\xbc\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0/a b.mid", "/музыка/a b.mid"},
    {"/\xf0\x9f\x8e\xb5.mid", "/\xf0\x9f\x8e\xb5.mid"}, // beyond U+FFFF
    {"/\xef\xbf\xbd.mid", "/\xef\xbf\xbd.mid"},         // a real replacement character
    {"\xff\xfe.mid", "\xef\xbf\xbd\xef\xbf\xbd.mid"},   // Latin-1 or UTF-16 leftovers
    {"caf\xe9.wav", "caf\xef\xbf\xbd.wav"},             // a Latin-1 name
    {"/a/\xd0", "/a/\xef\xbf\xbd"},                     // a sequence cut short at the end
    {"\xd0/b", "\xef\xbf\xbd/b"},                       // cut short by the next character
    {"\xc0\xaf.mid", "\xef\xbf\xbd\xef\xbf\xbd.mid"},   // an overlong "/"
    {"\xed\xa0\x80.mid", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.mid"}, // an encoded surrogate
    {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // above U+10FFFF
    {"\x80\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},                 // continuation bytes alone
    {"\xf0\x9f\x8e\xb5\xff", "\xf0\x9f\x8e\xb5\xef\xbf\xbd"}, // a kept byte after a pair
};

TEST(FileNameBytes, EveryNameComesBackAsTheBytesItWasReadFrom) {
    for (const NameRow& row : names) {
        const QString name = decodeFileName(row.bytes);
        EXPECT_EQ(encodeFileName(name), row.bytes) << row.bytes.toHex().constData();
        EXPECT_EQ(readableFileName(name), QString::fromUtf8(row.readable))
            << row.bytes.toHex().constData();
    }
}

TEST(FileNameBytes, ValidUtf8ReadsAsQtReadsIt) {
    for (const NameRow& row : names) {
        if (QString::fromUtf8(row.bytes).toUtf8() != row.bytes)
            continue; // not valid UTF-8: Qt loses it, which is the point of these functions
        EXPECT_EQ(decodeFileName(row.bytes), QFile::decodeName(row.bytes))
            << row.bytes.toHex().constData();
        EXPECT_EQ(encodeFileName(QFile::decodeName(row.bytes)), row.bytes);
    }
}

TEST(FileNameBytes, EveryByteValueComesBack) {
    QByteArray all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    EXPECT_EQ(encodeFileName(decodeFileName(all)), all);
}

TEST(FileNameBytes, TextThatNoNameGivesIsWrittenAsTheReplacementCharacter) {
    // A lone high surrogate cannot come from a name; it is written as U+FFFD, never dropped.
    const QString text = QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b");
    EXPECT_EQ(encodeFileName(text), QByteArray("a\xef\xbf\xbd"
                                               "b"));
}

} // namespace
