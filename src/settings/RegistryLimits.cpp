/*
 * Compares nesting depth, names and data sizes with the header's limits and answers with a phrase
 * to be set into a larger message, or with an empty string where the limit is kept.
 */
#include "settings/RegistryLimits.h"

namespace quavero::settings {

namespace {

// The Russian literals are read as UTF-8, since Latin-1 has no Cyrillic; the English ones are
// plain ASCII, for which Latin-1 is enough.
QString phrase(PhraseLanguage language, const char* russian, const char* english) {
    return language == PhraseLanguage::russian ? QString::fromUtf8(russian)
                                               : QString::fromLatin1(english);
}

} // namespace

// Depth is looked at first, so a path that is too deep and also has a long name reports the depth.
// Exactly 512 names pass, 513 do not.
QString keyPathProblem(const QStringList& names, PhraseLanguage language) {
    if (names.size() > maximumKeyDepth) {
        return phrase(language, "в нём %1 уровней вложенности, а допускается не больше %2",
                      "it nests %1 levels deep, more than the %2 allowed")
            .arg(names.size())
            .arg(maximumKeyDepth);
    }
    for (const QString& name : names) {
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        if (name.size() > maximumKeyNameLength) {
            return phrase(language, "в имени раздела «%1...» %2 знаков, а допускается не больше %3",
                          "the key name '%1...' has %2 characters, more than the %3 allowed")
                .arg(name.left(20))
                .arg(name.size())
                .arg(maximumKeyNameLength);
        }
    }
    return {};
}

QString valueNameProblem(const QString& name, PhraseLanguage language) {
    if (name.size() > maximumValueNameLength) {
        return phrase(language, "в имени значения «%1...» %2 знаков, а допускается не больше %3",
                      "the value name '%1...' has %2 characters, more than the %3 allowed")
            .arg(name.left(20))
            .arg(name.size())
            .arg(maximumValueNameLength);
    }
    return {};
}

// A size equal to the limit passes: 1048576 bytes are accepted, 1048577 are not.
QString valueSizeProblem(qsizetype size, PhraseLanguage language) {
    if (size > maximumValueSize) {
        return phrase(language,
                      "в его данных %1 байт, а для одного значения допускается не больше %2",
                      "its data has %1 bytes, more than the %2 allowed for one value")
            .arg(size)
            .arg(maximumValueSize);
    }
    return {};
}

} // namespace quavero::settings
