#include "app/WhenShown.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace quavero::app {

namespace {

// Watches the window for its first paint and runs the work once, after it or at the deadline.
class FirstPaintRun : public QObject {
public:
    FirstPaintRun(QWidget& window, std::function<void()> work, int patience)
        : QObject(&window), work_(std::move(work)) {
        window.installEventFilter(this);
        QTimer::singleShot(patience, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Posted, so that the paint and its flush to the screen finish first.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void run() {
        if (!work_)
            return;
        parent()->removeEventFilter(this);
        const std::function<void()> work = std::move(work_);
        work_ = nullptr;
        work();
        deleteLater();
    }

    std::function<void()> work_;
};

} // namespace

void whenShown(QWidget& window, std::function<void()> work, int patience) {
    new FirstPaintRun(window, std::move(work), patience);
}

} // namespace quavero::app
