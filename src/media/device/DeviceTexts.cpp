#include "media/device/DeviceTexts.h"

#include "media/engine/OpenFailure.h"
#include "media/synth/SoundFontLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quavero::media {

namespace {
QString displayName(const QString& path) {
    return QDir::toNativeSeparators(path);
}
} // namespace

QString DeviceTexts::openFailure(const OpenFailure& failure, const QString& path) {
    using Reason = OpenFailure::Reason;
    const QString name = displayName(path);
    const QString detail = QString::fromUtf8(failure.detail());
    const QString package = QString::fromLatin1(soundFontPackage);
    switch (failure.reason()) {
    case Reason::notFound:
        return QStringLiteral("The file \"%1\" was not found.").arg(name);
    case Reason::isFolder:
        return QStringLiteral("\"%1\" is a folder, not a sound file.").arg(name);
    case Reason::notRegularFile:
        return QStringLiteral("\"%1\" is not a regular file (it is a device, a pipe or a socket) "
                              "and cannot be played.")
            .arg(name);
    case Reason::unreadable:
        return detail.isEmpty()
                   ? QStringLiteral("The file \"%1\" cannot be read.").arg(name)
                   : QStringLiteral("The file \"%1\" cannot be read (%2).").arg(name, detail);
    case Reason::tooLarge:
        return QStringLiteral("The file \"%1\" is too large to be played (%2 MB).")
            .arg(name)
            .arg(failure.amount());
    case Reason::unsupportedEncoding:
        return QStringLiteral("\"%1\" uses an encoding that cannot be played (%2).")
            .arg(name, detail);
    case Reason::notWave:
        return QStringLiteral("\"%1\" is not a wave file that can be played (%2).")
            .arg(name, detail);
    case Reason::otherContainer:
        return QStringLiteral("\"%1\" is not a wave file: it holds %2 audio.")
            .arg(name, detail.isEmpty() ? QStringLiteral("another kind of") : detail);
    case Reason::noChannels:
        return QStringLiteral("\"%1\" is not a wave file that can be played (it has no channels).")
            .arg(name);
    case Reason::unsupportedSampleRate:
        return QStringLiteral("\"%1\" uses a sample rate that cannot be played (%2 Hz).")
            .arg(name)
            .arg(failure.amount());
    case Reason::damagedLength:
        return QStringLiteral(
                   "\"%1\" is not a wave file that can be played (its length is damaged).")
            .arg(name);
    case Reason::notMidi:
        return QStringLiteral("\"%1\" is not a MIDI file that can be played: %2").arg(name, detail);
    case Reason::noSoundFont:
        return QStringLiteral("No General MIDI SoundFont was found to play \"%1\" with. Install "
                              "the Debian package %2 (or choose a SoundFont in the settings).")
            .arg(name, package);
    case Reason::soundFontUnloadable:
        return QStringLiteral("The SoundFont \"%1\" could not be loaded to play \"%2\". Choose "
                              "another one in the settings, or install the Debian package %3.")
            .arg(QFile::decodeName(failure.detail().c_str()), name, package);
    }
    return unknownError();
}

QString DeviceTexts::noFileName() {
    return QStringLiteral("No file name was given to open.");
}

QString DeviceTexts::noDeviceFor(const QString& path) {
    return QStringLiteral("There is no device to play \"%1\": only MIDI files (.mid, .rmi) and "
                          "wave files (.wav) can be played.")
        .arg(QFileInfo(path).fileName());
}

QString DeviceTexts::notEnoughMemory(const QString& path) {
    return QStringLiteral("There is not enough memory to open \"%1\".").arg(path);
}

QString DeviceTexts::unknownError() {
    return QStringLiteral("Unknown error code");
}

QString DeviceTexts::noDeviceOpen() {
    return QStringLiteral("No MCI device open");
}

} // namespace quavero::media
