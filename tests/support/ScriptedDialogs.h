#pragma once

#include "ui/DialogProvider.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace quavero::testing {

// What a box showed, in the order the boxes appeared.
struct ShownBox {
    enum class Kind { Error, Message, OpenDialog } kind;
    QString caption;
    QString message;
    ui::MessageButtons buttons = ui::MessageButtons::Ok;
};

// Answers the boxes and the open dialog from a script and records every showing.
// A box with no scripted answer is answered OK; an open dialog with none is cancelled.
class ScriptedDialogs final : public ui::DialogProvider {
public:
    std::vector<ShownBox> shown;
    std::deque<ui::MessageResult> messageAnswers;
    std::deque<std::optional<QStringList>> openAnswers;
    // What the open dialog's settings were at its last showing.
    QString lastOpenInitialDir;

    void showErrorBox(QWidget* parent, const QString& caption, const QString& message) override;
    ui::MessageResult showMessageBox(QWidget* parent, const QString& message,
                                     const QString& caption, ui::MessageButtons buttons) override;
    bool runOpenDialog(QWidget* parent, TOpenDialog& dialog) override;

    std::vector<ShownBox> errors() const;
    void clear() { shown.clear(); }
};

// Installs scripted dialogs into the application for the lifetime of the object.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogs& operator*() { return *dialogs_; }
    ScriptedDialogs* operator->() { return dialogs_; }

private:
    ScriptedDialogs* dialogs_;
    std::unique_ptr<ui::DialogProvider> previous_;
};

} // namespace quavero::testing
