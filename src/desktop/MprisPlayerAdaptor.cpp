/*
 * Passes the player interface's calls from D-Bus on to the service, which holds the state and does
 * the work. Nothing is cached here, so a property read asks the service afresh. The capitalized
 * property and slot names are what bus clients see, so renaming one changes the interface.
 */
#include "desktop/MprisPlayerAdaptor.h"

#include "desktop/MprisService.h"

namespace quavero::desktop {

// The service is also the QObject parent and deletes this adaptor, so the plain pointer owns
// nothing.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return service_->playbackStatus();
}
QString MprisPlayerAdaptor::LoopStatus() const {
    return service_->loopStatus();
}
void MprisPlayerAdaptor::SetLoopStatus(const QString& status) {
    service_->setLoopStatus(status);
}
QVariantMap MprisPlayerAdaptor::Metadata() const {
    return service_->metadata();
}
qlonglong MprisPlayerAdaptor::Position() const {
    return service_->position();
}
bool MprisPlayerAdaptor::CanGoNext() const {
    return service_->canGoNext();
}
bool MprisPlayerAdaptor::CanGoPrevious() const {
    return service_->canGoPrevious();
}
bool MprisPlayerAdaptor::CanPlay() const {
    return service_->canPlay();
}
bool MprisPlayerAdaptor::CanPause() const {
    return service_->canPause();
}
bool MprisPlayerAdaptor::CanSeek() const {
    return service_->canSeek();
}

void MprisPlayerAdaptor::Play() {
    service_->play();
}
void MprisPlayerAdaptor::Pause() {
    service_->pause();
}
void MprisPlayerAdaptor::Stop() {
    service_->stop();
}
void MprisPlayerAdaptor::PlayPause() {
    service_->playPause();
}
void MprisPlayerAdaptor::Next() {
    service_->next();
}
void MprisPlayerAdaptor::Previous() {
    service_->previous();
}
// Offset is relative to the current position, and negative to go back; SetPosition takes an
// absolute one.
void MprisPlayerAdaptor::Seek(qlonglong Offset) {
    service_->seek(Offset);
}
// The track id is not compared here; it goes on with the position for the service to judge.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_->setPosition(TrackId, Position);
}
void MprisPlayerAdaptor::OpenUri(const QString& Uri) {
    service_->openUri(Uri);
}

} // namespace quavero::desktop
