/*
 * Answers D-Bus questions about the program itself with fixed values, and passes the two requests
 * that act on it to the service, which is also this adaptor's parent and deletes it.
 */
#include "desktop/MprisRootAdaptor.h"

#include "desktop/MprisService.h"

namespace quavero::desktop {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::Identity() const {
    return QStringLiteral("Quavero");
}

// The installed desktop entry's name, without ".desktop".
QString MprisRootAdaptor::DesktopEntry() const {
    return QStringLiteral("quavero");
}

QStringList MprisRootAdaptor::SupportedUriSchemes() const {
    // Scheme names stand without a colon or slashes.
    return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::SupportedMimeTypes() const {
    // MIDI and wave each appear under two names, since desktops differ in which they use.
    return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"),
            QStringLiteral("audio/x-rmi"), QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/wav")};
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

void MprisRootAdaptor::Quit() {
    service_->quit();
}

} // namespace quavero::desktop
