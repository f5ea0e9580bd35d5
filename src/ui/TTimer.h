#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A timer with the switching rule the windows rely on: switching on a timer that is already on
// changes nothing (its period runs on); switching it on from off starts a full period.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent, int intervalMilliseconds);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }

    // Runs under the application's error handler; a timer whose handler failed stays on.
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};
