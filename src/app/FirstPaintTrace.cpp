#include "app/StartTrace.h"

#include <QEvent>
#include <QWidget>

namespace quavero::app {

namespace {

// Traces the first paint of the window it watches, then leaves.
class FirstPaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            traceStartStep("first paint of the main window");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void traceFirstPaintOf(QWidget& window) {
    if (startTracing())
        window.installEventFilter(new FirstPaintWatch(&window));
}

} // namespace quavero::app
