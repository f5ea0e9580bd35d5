#pragma once

#include <QString>
#include <QStringList>

namespace quavero::playback {

// Splits a command line into parameters: characters 1 to 32 separate them; a double quote opens
// a stretch that runs to the next one (or the end), inside which blanks belong to the parameter;
// the quotes themselves are dropped; a pair of quotes with nothing between them, where a
// parameter would begin, is skipped. Parameters of any length are read whole.
QStringList splitCommandLine(const QString& commandLine);

// The name shown for a playlist entry: the text after the path's last "/", the whole path
// where it has none.
QString displayName(const QString& path);

} // namespace quavero::playback
