#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class TForm1;

namespace quavero::desktop {

class MprisPlayerAdaptor;

// The player on the session bus as MPRIS 2 describes a media player, so that media keys and the
// desktop's sound menu control it. Every method does what the window's own control does, by
// running that control's handler when the current event is done (as a click would), so the
// window's rules hold for them too; what the bus shows is read from the window's controls, and
// changes of it are announced as they happen.
class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* baseServiceName = "org.mpris.MediaPlayer2.quavero";

    explicit MprisService(TForm1& window);
    ~MprisService() override;

    // Offers the player on bus, under baseServiceName or, where another of our players holds
    // that, the same with ".instance<process id>". False where the bus is not connected or
    // refuses: the player then goes on without it.
    bool registerOn(QDBusConnection bus);
    QString serviceName() const { return serviceName_; }

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player: what the window shows.
    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    QVariantMap metadata() const;
    qlonglong position() const; // microseconds, as MPRIS counts
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

    // org.mpris.MediaPlayer2.Player: what the window's controls do.
    void play();
    void pause();
    void stop();
    void playPause();
    void next();
    void previous();
    void seek(qlonglong offsetMicroseconds);
    void setPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds);
    void openUri(const QString& uri);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool playing() const;
    QDBusObjectPath currentTrackId() const;
    std::optional<std::int64_t> openLengthMilliseconds() const;

    // Runs a handler of the window once the call that asked for it has been answered.
    void afterThisCall(std::function<void()> handler);
    void pick(int index);
    void seekTo(std::int64_t milliseconds);

    void watchTheWindow();
    void announceSoon();
    void announceChanges();
    void announceSeek();
    QVariantMap announcedProperties() const;

    TForm1& window_;
    MprisPlayerAdaptor* player_ = nullptr;
    std::optional<QDBusConnection> bus_;
    QString serviceName_;
    QVariantMap announced_;
    bool announcementDue_ = false;
};

} // namespace quavero::desktop
