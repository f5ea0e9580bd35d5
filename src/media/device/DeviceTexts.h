#pragma once

#include <QString>

namespace quavero::media {

class OpenFailure;

// Every text the media device raises, in one place, in the interface's language (Russian), but for
// the two that callers know the device by ("No MCI device open", "Unknown error code"). `path` is
// the file as the user gave it.
namespace DeviceTexts {
QString openFailure(const OpenFailure& failure, const QString& path);
QString noFileName();
QString noDeviceFor(const QString& path);
QString notEnoughMemory(const QString& path);
QString unknownError();
QString noDeviceOpen();
} // namespace DeviceTexts

} // namespace quavero::media
