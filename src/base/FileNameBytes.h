#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quavero::base {

// File names on this system are bytes. Qt reads them as UTF-8 and turns every byte that is not
// valid UTF-8 into a replacement character, so such a name, once read, names no file any more.
// These two functions read the valid UTF-8 of a name as text and keep each other byte as a
// lone low surrogate (U+DC80 to U+DCFF), which no valid UTF-8 can produce; writing the text back
// gives exactly the bytes read. For valid UTF-8 both agree with Qt's own decoding.
QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(QStringView name);

// The name as it may be shown: every kept byte as the replacement character U+FFFD.
QString readableFileName(QStringView name);

} // namespace quavero::base
