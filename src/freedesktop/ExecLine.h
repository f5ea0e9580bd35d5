#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::freedesktop {

// The Exec key of a desktop entry (its value after the string escapes are read) split into
// arguments as the Desktop Entry Specification quotes them: blanks separate arguments; a double
// quote opens an argument that runs to the next unescaped one, inside which "\" takes the
// following character as it is. Field codes ("%f", "%U", "%%") stay as they are written.
// Nothing when a quote is left open.
std::optional<QStringList> splitExec(const QString& exec);

// One argument written so that splitExec gives it back: as it is where it holds none of the
// reserved characters, else in double quotes with '"', '`', '$' and '\' escaped.
QString quoteExecArgument(const QString& argument);
// The arguments joined into an Exec value.
QString joinExec(const QStringList& arguments);

} // namespace quavero::freedesktop
