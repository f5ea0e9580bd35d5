#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::playback {

// Splits a command line into parameters: characters 1 to 32 separate them; a double quote opens
// a stretch that runs to the next one (or the end), inside which blanks belong to the parameter;
// the quotes themselves are dropped; a pair of quotes with nothing between them, where a
// parameter would begin, is skipped. Parameters of any length are read whole.
QStringList splitCommandLine(const QString& commandLine);

// The parameters after the program's own path, each from the bytes the system gave, so that a
// file name that is not valid UTF-8 still names its file (see base/FileNameBytes.h).
QStringList parametersOfCommandLine(int argc, const char* const* argv);

// The name shown for a playlist entry: the text after the path's last "/", the whole path
// where it has none; bytes of the name that are not text show as replacement characters.
QString displayName(const QString& path);

// The path a local "file:" URI names, as desktops pass files: "file:///p", "file://localhost/p"
// or "file:/p", the scheme in any case, percent escapes decoded to the bytes they stand for, a
// query or fragment left out. Nothing for any other text, including URIs of other hosts.
std::optional<QString> localPathOfUri(const QString& uri);

// Whether a path names a file the player plays by its suffix: ".mid", ".rmi", ".wav" in any case.
bool isSoundFileName(const QString& path);

// The sound files (".mid", ".rmi", ".wav" in any case) of a dragged "text/uri-list", in its
// order: the paths of its local file URIs; comments, other URIs and other files left out.
QStringList soundFilesOfUriList(QByteArrayView uriList);

// A command-line parameter as the file path it gives: the path of a local file URI, any other
// parameter as it is.
QString pathOfParameter(const QString& parameter);

// What the command line asks for at start (see playback/CommandLineRule.h), for parameters read
// as text: the playlist's paths, and whether the list is played through and the program closed.
struct StartUpList {
    QStringList files;
    bool closeAfterPlay = false;
};
StartUpList startUpListOf(const QStringList& parameters);

} // namespace quavero::playback
