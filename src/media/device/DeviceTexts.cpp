/*
 * Turns a failed open, or a call made with no device open, into the sentence the user reads.
 * TMediaPlayer catches an OpenFailure while opening a file and passes it to openFailure(), which
 * picks a sentence by the failure's reason and fills in the quoted path, the failure's amount and
 * its detail; TMediaPlayer then raises the result as an EMCIDeviceError. The remaining functions
 * serve errors that come with no OpenFailure. Nothing here keeps state or raises errors on
 * purpose, so the calls need no order.
 */
#include "media/device/DeviceTexts.h"

#include "base/SystemErrorText.h"
#include "media/engine/OpenFailure.h"
#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SoundFontLocator.h"
#include "media/wave/SoxrLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quavero::media {

namespace {

// For display only: on Unix the path comes back unchanged, on Windows slashes become backslashes.
QString displayName(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString quoted(const QString& name) {
    return QStringLiteral("«") + name + QStringLiteral("»");
}

// libsndfile's own words (English) for what it found, as a particular after the sentence.
QString libraryReason(QString reason) {
    // The sentence around the reason ends with its own full stop, so the library's is taken off:
    // "Unknown format." gives " (libsndfile: Unknown format)". A reason of nothing but dots or
    // spaces ends up empty.
    reason = reason.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    // The leading space belongs to the insertion, so an empty reason leaves no gap before the
    // caller's full stop.
    return reason.isEmpty() ? QString() : QStringLiteral(" (libsndfile: %1)").arg(reason);
}

} // namespace

QString DeviceTexts::openFailure(const OpenFailure& failure, const QString& path) {
    using Reason = OpenFailure::Reason;
    const QString name = quoted(displayName(path));
    // What the detail holds depends on the reason: libsndfile's words, a format's name, a
    // library's load error or a SoundFont's path. The path is decoded separately below.
    const QString detail = QString::fromUtf8(failure.detail());
    const QString package = QString::fromLatin1(soundFontPackage);
    const auto notMidi = [&](const QString& damage) {
        return QStringLiteral("%1 — не файл MIDI, который можно проиграть: %2.").arg(name, damage);
    };
    // The amount is a byte offset only for the truncated, bad header and bad track reasons;
    // elsewhere it is an error number, megabytes or hertz.
    const QString byte = QString::number(failure.amount());
    // There is no default label, so compilers that check enum switches can point out a reason
    // added without a text.
    switch (failure.reason()) {
    case Reason::notFound:
        return QStringLiteral("Файл %1 не найден.").arg(name);
    case Reason::isFolder:
        return QStringLiteral("%1 — папка, а не звуковой файл.").arg(name);
    case Reason::notRegularFile:
        return QStringLiteral("%1 — не обычный файл (это устройство, канал или сокет), его нельзя "
                              "проиграть.")
            .arg(name);
    // The amount is a system error number here, and 0 means that none is known, so the sentence
    // ends without a cause.
    case Reason::unreadable:
        if (failure.amount() != 0)
            return QStringLiteral("Файл %1 не читается: %2.")
                .arg(name, base::systemErrorText(static_cast<int>(failure.amount())));
        return QStringLiteral("Файл %1 не читается.").arg(name);
    case Reason::tooLarge:
        return QStringLiteral("Файл %1 слишком велик, чтобы его проиграть (%2 МБ).")
            .arg(name)
            .arg(failure.amount());
    // Both strings go into one arg() call, which fills the places in a single pass: a "%2" within
    // a file name stays as it is.
    case Reason::unsupportedEncoding:
        return QStringLiteral("Файл %1 записан в кодировке, которую нельзя проиграть%2.")
            .arg(name, libraryReason(detail));
    case Reason::notWave:
        return QStringLiteral("%1 — не файл WAV, который можно проиграть%2.")
            .arg(name, libraryReason(detail));
    // The detail names the format found and may be empty, which needs a differently worded
    // sentence rather than a shorter one.
    case Reason::otherContainer:
        return detail.isEmpty()
                   ? QStringLiteral("%1 — не файл WAV: в нём звук другого формата.").arg(name)
                   : QStringLiteral("%1 — не файл WAV: в нём звук формата %2.").arg(name, detail);
    case Reason::noChannels:
        return QStringLiteral("%1 — не файл WAV, который можно проиграть: в нём нет ни одного "
                              "канала.")
            .arg(name);
    case Reason::unsupportedSampleRate:
        return QStringLiteral("Файл %1 записан с частотой дискретизации, которую нельзя "
                              "проиграть (%2 Гц).")
            .arg(name)
            .arg(failure.amount());
    case Reason::resamplerUnavailable:
        return QStringLiteral("Устройство WAV не открывается, чтобы проиграть %1 (%2 Гц): "
                              "библиотека пересчёта частоты дискретизации libsoxr не загружается "
                              "(%3). Установите пакет Debian %4.")
            .arg(name)
            .arg(failure.amount())
            .arg(detail, QString::fromLatin1(resamplerPackage));
    case Reason::damagedLength:
        return QStringLiteral("%1 — не файл WAV, который можно проиграть: его длина повреждена.")
            .arg(name);
    // Unlike the lambda of the same name, this reason has no particular damage to tell: the file
    // is neither kind of MIDI at all.
    case Reason::notMidi:
        return QStringLiteral("%1 — не файл MIDI и не файл RIFF MIDI.").arg(name);
    case Reason::midiEmpty:
        return notMidi(QStringLiteral("файл пуст"));
    case Reason::midiTruncated:
        return notMidi(QStringLiteral("он обрывается на байте %1").arg(byte));
    case Reason::midiBadHeader:
        return notMidi(QStringLiteral("его заголовок повреждён (байт %1)").arg(byte));
    case Reason::midiBadTrack:
        return notMidi(QStringLiteral("событие на байте %1 не читается").arg(byte));
    case Reason::midiTooLarge:
        return notMidi(QStringLiteral("в нём больше данных или событий, чем читает программа"));
    case Reason::midiNoTracks:
        return notMidi(QStringLiteral("в нём нет ни одной дорожки"));
    case Reason::noSoundFont:
        return QStringLiteral("Не найден банк инструментов General MIDI (SoundFont), чтобы "
                              "проиграть %1. Установите пакет Debian %2 (или выберите SoundFont "
                              "в настройках).")
            .arg(name, package);
    // The detail is the SoundFont's path in the file system's bytes, so it is decoded as a file
    // name and not as the UTF-8 text made above.
    case Reason::soundFontUnloadable:
        return QStringLiteral("Не удалось загрузить SoundFont %1, чтобы проиграть %2. Выберите "
                              "другой в настройках или установите пакет Debian %3.")
            .arg(quoted(QFile::decodeName(failure.detail().c_str())), name, package);
    case Reason::synthesizerUnavailable:
        return QStringLiteral("Устройство MIDI не открывается, чтобы проиграть %1: библиотека "
                              "синтезатора FluidSynth не загружается (%2). Установите пакет "
                              "Debian %3.")
            .arg(name, detail, QString::fromLatin1(synthesizerPackage));
    }
    // Reached only by a value that matches no case.
    return unknownError();
}

QString DeviceTexts::noFileName() {
    return QStringLiteral("Не указано имя файла, который нужно открыть.");
}

// TMediaPlayer decides this from the name alone before opening anything, so a missing file of
// another kind gets this text too. Only the last part of the path is shown: "/music/a.ogg" appears
// as «a.ogg».
QString DeviceTexts::noDeviceFor(const QString& path) {
    return QStringLiteral("Нет устройства, чтобы проиграть %1: проигрываются только файлы MIDI "
                          "(.mid, .rmi) и WAV (.wav).")
        .arg(quoted(QFileInfo(path).fileName()));
}

QString DeviceTexts::notEnoughMemory(const QString& path) {
    return QStringLiteral("Недостаточно памяти, чтобы открыть %1.").arg(quoted(path));
}

// Also given for standard exceptions, other than a failed allocation, that escape while a file is
// being opened.
QString DeviceTexts::unknownError() {
    return QStringLiteral("Unknown error code");
}

// Raised by Length, SetPosition, Play and Stop; Position and Mode answer without a device instead.
QString DeviceTexts::noDeviceOpen() {
    return QStringLiteral("No MCI device open");
}

} // namespace quavero::media
