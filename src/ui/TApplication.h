#pragma once

#include "ui/DialogProvider.h"

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// The application object: title, hints, the top-level error handler and the standard boxes.
// Exactly one exists; `Application` points at it.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Shown on the taskbar button and as the caption of error boxes.
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }
    // How long a hint stays visible, milliseconds.
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int milliseconds);

    // Shows what a handler raised in the error box and lets the program go on. Where no one can
    // see the box (Qt's offscreen and minimal platforms) its caption and text also go to
    // stderr, so that a run from a script does not wait in silence.
    void HandleException(const std::exception_ptr& error);
    // The error box's text: the message with a full stop added when its last character sorts
    // after the full stop.
    static QString errorBoxText(const QString& message);

    quavero::ui::DialogProvider& dialogs() { return *dialogs_; }
    // Tests install scripted dialogs here; returns the one it replaces.
    std::unique_ptr<quavero::ui::DialogProvider>
    SetDialogs(std::unique_ptr<quavero::ui::DialogProvider> dialogs);

    quavero::ui::MessageResult MessageBox(QWidget* parent, const QString& message,
                                          const QString& caption,
                                          quavero::ui::MessageButtons buttons);

    // Ends the message loop once the current event has been handled.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Lets one process run the program's life more than once, as the tests do.
    void clearTermination() { terminated_ = false; }

    // The last line of defence: an exception escaping any event handler is reported here
    // instead of unwinding through Qt's event loop.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    static void useDesignFonts();
    static bool hasNoScreenToShowBoxes();

    QString title_;
    bool showHint_ = true;
    int hintHidePause_ = 2500;
    bool terminated_ = false;
    std::unique_ptr<quavero::ui::DialogProvider> dialogs_;
};

extern TApplication* Application;

namespace quavero::ui {

// Calls a handler with the arguments it takes, or with none, and sends what it raises to the
// error box. A function of its own so that the call that is not taken stays dependent: inside a
// generic lambda clang checks it before knowing the arguments.
template <class Handler, class... Arguments>
void callGuarded(Handler& handler, Arguments&&... arguments) {
    try {
        if constexpr (std::is_invocable_v<Handler&, Arguments...>)
            handler(std::forward<Arguments>(arguments)...);
        else
            handler();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

// Wraps an event handler so that what it raises goes to the error box, never to Qt. Signals may
// pass more arguments than the handler takes (Qt's private signal tags among them); a handler
// that takes none is called without them.
template <class Handler> auto guarded(Handler&& handler) {
    return [handler = std::forward<Handler>(handler)](auto&&... arguments) mutable -> void {
        callGuarded(handler, std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace quavero::ui
