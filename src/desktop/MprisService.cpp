/*
 * Joins D-Bus calls and the main window in both directions. Commands other than setLoopStatus are
 * queued and act in a later pass of the event loop, through the window's own buttons and handlers.
 * Readings are worked out from the widgets on each request; the one copy kept is the property map
 * last announced. Widget signals and filtered events schedule a comparison with that map, and what
 * differs goes out as PropertiesChanged, while seeks are signalled separately. Nothing is
 * announced until registerOn has succeeded.
 */
#include "desktop/MprisService.h"

#include "base/FileNameBytes.h"
#include "desktop/MprisPlayerAdaptor.h"
#include "desktop/MprisRootAdaptor.h"
#include "media/device/TMediaPlayer.h"
#include "playback/CommandLine.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>

namespace quavero::desktop {

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The track id MPRIS reserves for "no track".
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qlonglong microsecondsPerMillisecond = 1000;

QString fileUrl(const QString& path) {
    const QString absolute = QDir::current().absoluteFilePath(path);
    // From the name's own bytes, which need not be UTF-8.
    return QStringLiteral("file://") +
           QString::fromLatin1(base::encodeFileName(absolute).toPercentEncoding("/"));
}

} // namespace

MprisService::MprisService(TForm1& window) : window_(window) {
    // Registration exports the adaptors attached to this object, so both are made here, before
    // registerOn can run. Only the player's is kept, since announceSeek emits its signal.
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    watchTheWindow();
}

MprisService::~MprisService() {
    // bus_ is set only after a complete registration, so a service that never got its name has
    // nothing to withdraw.
    if (bus_) {
        bus_->unregisterService(serviceName_);
        bus_->unregisterObject(QString::fromLatin1(objectPath));
    }
}

bool MprisService::registerOn(QDBusConnection bus) {
    // The object goes on the bus before the name, so that a client that sees the name appear
    // already finds the object behind it.
    if (!bus.isConnected() ||
        !bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    QString name = QString::fromLatin1(baseServiceName);
    if (!bus.registerService(name)) {
        // Another of our players has the name; MPRIS gives each further one a name of its own.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        // Process 4321 would ask here for "org.mpris.MediaPlayer2.quavero.instance4321".
        if (!bus.registerService(name)) {
            // Without a name the object is taken off again, and bus_ stays empty, which keeps the
            // announcements off.
            bus.unregisterObject(QString::fromLatin1(objectPath));
            return false;
        }
    }
    bus_ = bus;
    serviceName_ = name;
    // The state at registration counts as known: clients read it themselves, and only departures
    // from it are announced.
    announced_ = announcedProperties();
    return true;
}

// ---- What the window shows ----

bool MprisService::playing() const {
    // The two buttons are the state: Play disabled with Stop enabled counts as playing, while both
    // disabled comes out as Stopped in playbackStatus.
    return !window_.btnBarPlay->isEnabled() && window_.btnBarStop->isEnabled();
}

QString MprisService::playbackStatus() const {
    // The Stop button keeps the device's place and Play goes on from there: what MPRIS calls
    // paused. Stopped is the state with nothing to play.
    if (playing())
        return QStringLiteral("Playing");
    return window_.btnBarPlay->isEnabled() ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QString MprisService::loopStatus() const {
    return window_.mnuOptRound->Checked() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status) {
    // The loop option plays the whole list again; one track alone cannot be looped.
    if (status != QLatin1String("None") && status != QLatin1String("Playlist"))
        return;
    // trigger() flips the option, so it is called only when the wanted state differs; otherwise
    // asking for "Playlist" twice would switch it off again.
    if ((status == QLatin1String("Playlist")) != window_.mnuOptRound->Checked())
        window_.mnuOptRound->trigger();
}

QDBusObjectPath MprisService::currentTrackId() const {
    const int index = window_.cmbFiles->currentIndex();
    if (index < 0)
        return QDBusObjectPath(noTrack);
    // The id stands for a place in the list, not for a file: the third entry is
    // "/org/quavero/track/2" whatever it holds.
    return QDBusObjectPath(QStringLiteral("/org/quavero/track/%1").arg(index));
}

// Having no open device and a device that throws when asked both give no value, so callers have a
// single case to handle.
std::optional<std::int64_t> MprisService::openLengthMilliseconds() const {
    if (window_.MediaPlayer->playbackDevice() == nullptr)
        return std::nullopt;
    try {
        return window_.MediaPlayer->Length();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QVariantMap MprisService::metadata() const {
    QVariantMap data;
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(currentTrackId()));
    const int index = window_.cmbFiles->currentIndex();
    if (index < 0)
        return data;
    data.insert(QStringLiteral("xesam:title"), window_.cmbFiles->itemText(index));
    // The two boxes run in parallel: one index gives the shown name in cmbFiles and the path in
    // cmbPaths.
    data.insert(QStringLiteral("xesam:url"), fileUrl(window_.cmbPaths->itemText(index)));
    // An unknown length leaves the key out instead of sending zero. A length of 180000 ms is sent
    // as 180000000.
    if (const auto length = openLengthMilliseconds())
        data.insert(QStringLiteral("mpris:length"),
                    static_cast<qlonglong>(*length) * microsecondsPerMillisecond);
    return data;
}

qlonglong MprisService::position() const {
    return static_cast<qlonglong>(window_.MediaPlayer->Position()) * microsecondsPerMillisecond;
}

// False exactly when playbackStatus gives "Stopped".
bool MprisService::canPlay() const {
    return playing() || window_.btnBarPlay->isEnabled();
}

bool MprisService::canPause() const {
    return canPlay();
}

bool MprisService::canSeek() const {
    return window_.Track->isEnabled() && window_.MediaPlayer->playbackDevice() != nullptr;
}

bool MprisService::canGoNext() const {
    const int index = window_.cmbFiles->currentIndex();
    // With three entries, indexes 0 and 1 have a next one and 2 has none. An index of -1, no
    // selection, allows neither direction.
    return window_.cmbFiles->isEnabled() && index >= 0 && index < window_.cmbFiles->count() - 1;
}

bool MprisService::canGoPrevious() const {
    return window_.cmbFiles->isEnabled() && window_.cmbFiles->currentIndex() > 0;
}

// ---- What the window's controls do ----

void MprisService::afterThisCall(std::function<void()> handler) {
    // A handler may show the error box; the caller has its answer long before that.
    QMetaObject::invokeMethod(
        this, [handler = std::move(handler)] { ui::guarded(handler)(); }, Qt::QueuedConnection);
}

void MprisService::raise() {
    afterThisCall([this] {
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        window_.show();
        window_.raise();
        window_.activateWindow();
    });
}

void MprisService::quit() {
    afterThisCall([this] { window_.btnBarExit->click(); });
}

void MprisService::play() {
    afterThisCall([this] {
        // Tested when the queued handler runs, not when the call arrives, because commands queued
        // earlier may have changed the buttons by then.
        if (window_.btnBarPlay->isEnabled())
            window_.btnBarPlay->click();
    });
}

void MprisService::pause() {
    // Both are the Stop button: the device keeps its place.
    afterThisCall([this] {
        if (window_.btnBarStop->isEnabled())
            window_.btnBarStop->click();
    });
}

void MprisService::stop() {
    pause();
}

void MprisService::playPause() {
    afterThisCall([this] {
        if (playing())
            window_.btnBarStop->click();
        else if (window_.btnBarPlay->isEnabled())
            window_.btnBarPlay->click();
    });
}

void MprisService::pick(int index) {
    // As the user picks an entry in the list.
    window_.cmbFiles->setCurrentIndex(index);
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user; it is emitted by hand so that handlers of such a choice run too.
    Q_EMIT window_.cmbFiles->activated(index);
}

void MprisService::next() {
    afterThisCall([this] {
        if (canGoNext())
            pick(window_.cmbFiles->currentIndex() + 1);
    });
}

void MprisService::previous() {
    afterThisCall([this] {
        if (canGoPrevious())
            pick(window_.cmbFiles->currentIndex() - 1);
    });
}

void MprisService::seekTo(std::int64_t milliseconds) {
    // As the user moves the thumb there and lets go of it.
    const int target = static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
    // Press, move, change and release follow the order of a real drag, so the window's handlers
    // meet the sequence they get from the mouse.
    try {
        window_.TrackMouseDown(Qt::LeftButton, Qt::NoModifier, 0, 0);
        window_.Track->SetPosition(target);
        window_.TrackChange();
        window_.TrackMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    } catch (...) {
        // The position may have moved before the failure, so clients are still told where it
        // stands; the exception then travels on to the ui::guarded wrapper of afterThisCall.
        announceSeek();
        throw;
    }
    announceSeek();
}

void MprisService::seek(qlonglong offsetMicroseconds) {
    afterThisCall([this, offsetMicroseconds] {
        const auto length = openLengthMilliseconds();
        if (!canSeek() || !length)
            return;
        // At 3000 ms an offset of -5000000 gives -2000, which is raised to 0 below. At 178000 of
        // 180000 ms an offset of 5000000 gives 183000 and picks the next entry, or does nothing on
        // the last one. A target equal to the length is still a seek.
        const std::int64_t target =
            window_.MediaPlayer->Position() + offsetMicroseconds / microsecondsPerMillisecond;
        // Beyond the end is the next track, as MPRIS has it; before the start is the start.
        if (target > *length) {
            if (canGoNext())
                pick(window_.cmbFiles->currentIndex() + 1);
            return;
        }
        seekTo(std::max<std::int64_t>(target, 0));
    });
}

void MprisService::setPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds) {
    afterThisCall([this, trackId, positionMicroseconds] {
        // Length and track id are looked up when the handler runs, so a request overtaken by a
        // change of track no longer matches and is dropped.
        const auto length = openLengthMilliseconds();
        // A position meant for another track, or outside this one, is ignored, as MPRIS has it.
        if (!canSeek() || !length || trackId != currentTrackId() || positionMicroseconds < 0 ||
            positionMicroseconds / microsecondsPerMillisecond > *length)
            return;
        seekTo(positionMicroseconds / microsecondsPerMillisecond);
    });
}

void MprisService::openUri(const QString& uri) {
    const std::optional<QString> path = playback::localPathOfUri(uri);
    // Checked before anything is queued, because the error reply belongs to the D-Bus call still
    // being handled. A direct C++ call with an unsuitable URI just returns.
    if (!path || !playback::isSoundFileName(*path)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Only file: URIs of .mid, .rmi and .wav files can be "
                                          "opened: %1")
                               .arg(uri));
        return;
    }
    // As one file chosen in the open dialog.
    afterThisCall([this, file = *path] { window_.openAsChosen({file}); });
}

// ---- Announcing changes ----

void MprisService::watchTheWindow() {
    // QWidget has no signal for a change of its enabled state, so these controls are watched
    // through an event filter.
    for (QObject* control : std::initializer_list<QObject*>{
             &window_, window_.btnBarPlay, window_.btnBarStop, window_.cmbFiles, window_.Track,
             window_.btnBarBack, window_.btnBarFor})
        control->installEventFilter(this);
    connect(window_.mnuOptRound, &QAction::toggled, this, &MprisService::announceSoon);
    connect(window_.cmbFiles, &QComboBox::currentIndexChanged, this, &MprisService::announceSoon);
    // The list itself is watched as well: an entry appended after the current last one turns
    // CanGoNext true without changing the current index.
    QAbstractItemModel* entries = window_.cmbFiles->model();
    connect(entries, &QAbstractItemModel::rowsInserted, this, &MprisService::announceSoon);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, &MprisService::announceSoon);
    connect(entries, &QAbstractItemModel::modelReset, this, &MprisService::announceSoon);
    connect(window_.Track, &QAbstractSlider::rangeChanged, this, &MprisService::announceSoon);
}

bool MprisService::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::WindowTitleChange: // every opening names its file in the caption first
        announceSoon();
        break;
    case QEvent::MouseButtonRelease:
        // A seek with the track bar or a wind ends at the release; its handler runs after this.
        if (watched == window_.Track || watched == window_.btnBarBack ||
            watched == window_.btnBarFor)
            QTimer::singleShot(0, this, &MprisService::announceSeek);
        break;
    default:
        break;
    }
    // The base class returns false, so the watched controls still receive their events.
    return QObject::eventFilter(watched, event);
}

void MprisService::announceSoon() {
    // One announcement for all the changes of one handler, once it has run to its end.
    if (!bus_ || announcementDue_)
        return;
    announcementDue_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the comparison, so that a change arriving during it can schedule another
        // announcement.
        announcementDue_ = false;
        announceChanges();
    });
}

// Position is left out because it moves all the time during playback; jumps are told by Seeked
// instead.
QVariantMap MprisService::announcedProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("LoopStatus"), loopStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
    };
}

void MprisService::announceChanges() {
    const QVariantMap current = announcedProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // Metadata counts as one value: if only the length becomes known, the whole map is sent
        // again.
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    announced_ = current;
    if (changed.isEmpty() || !bus_)
        return;
    // Qt's property export does not emit this signal by itself, so the message is built by hand.
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values and the names of properties changed without
    // a value; the last list is empty since each change carries its value.
    signal << playerInterface << changed << QStringList();
    bus_->send(signal);
}

void MprisService::announceSeek() {
    // Seeked carries the absolute position reached, in microseconds, not the distance moved.
    if (bus_)
        Q_EMIT player_->Seeked(position());
}

} // namespace quavero::desktop
