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
inline constexpr qsizetype maximumValueSize = qsizetype{1024} * 1024;

// The language of the phrases below: the interface's for the store and the windows, English for
// quavero-reg, a developer's tool all of whose own texts are English.
enum class PhraseLanguage { russian, english };

// What is wrong with a key path below a root, as a phrase for a message ("в нём 513 уровней
// вложенности, а допускается не больше 512"); empty when the path is within the limits.
QString keyPathProblem(const QStringList& names, PhraseLanguage language = PhraseLanguage::russian);
QString valueNameProblem(const QString& name, PhraseLanguage language = PhraseLanguage::russian);
QString valueSizeProblem(qsizetype size, PhraseLanguage language = PhraseLanguage::russian);

} // namespace quavero::settings
