#pragma once

#include <QString>
#include <QStringList>

namespace quavero::settings {

// How far keys nest and how long names and data may be. Every way into the store refuses more,
// so that no file, command line or program can make a key that the tools cannot walk, export and
// import again, nor a value that takes more memory than a setting ever needs.
inline constexpr qsizetype maximumKeyDepth = 512;
inline constexpr qsizetype maximumKeyNameLength = 255;
inline constexpr qsizetype maximumValueNameLength = 16383;
// Bytes of one value's data: a megabyte holds any setting many times over.
inline constexpr qsizetype maximumValueSize = 1024 * 1024;

// What is wrong with a key path below a root, as a phrase for a message ("it nests 513 levels
// deep, more than the 512 allowed"); empty when the path is within the limits.
QString keyPathProblem(const QStringList& names);
QString valueNameProblem(const QString& name);
QString valueSizeProblem(qsizetype size);

} // namespace quavero::settings
