#include "ui/DialogFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

namespace quavero::ui {

namespace {

// Window managers that follow the desktop conventions give every window of the dialog type a
// minimize button whatever the Motif hints ask (and keep a place for maximize beside it), and
// minimizing such a dialog minimizes its owner too. The conventions' type for a small window
// owned by another, with a close box alone, is the toolbar; Qt lists the dialog type after it.
// The type can only be given to a native window that exists, which it does once the dialog is
// about to be shown, before the window manager first sees it.
class CloseBoxOnlyType : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
        return false;
    }
};

} // namespace

void useDialogFrame(QWidget& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.installEventFilter(new CloseBoxOnlyType(&dialog));
}

int titleBarWidth(const QString& caption) {
    // The window manager's own font is not known here. The desktop's general font, bold, as
    // title bars mostly draw their text, is about as wide or wider; Qt's own guess at a title
    // font (12 points where no desktop says otherwise) would make every box far too wide.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The window's icon and up to three buttons, each about as wide as the bar is high, and a
    // margin at either end: window managers differ in which buttons they keep.
    const int barHeight = metrics.height() + 8;
    constexpr int margin = 8;
    return metrics.horizontalAdvance(caption) + 4 * barHeight + 2 * margin;
}

} // namespace quavero::ui
