/*
 * Stands in for the application's dialogs in a test: a call is recorded in shown and returns at
 * once, so nothing waits for a user. Message boxes and open dialogs take answers from the front of
 * separate queues; error boxes need none. The scoped helper installs the script and later puts the
 * earlier provider back.
 */
#include "ScriptedDialogs.h"

#include "ui/TApplication.h"
#include "ui/TOpenDialog.h"

namespace quavero::testing {

void ScriptedDialogs::showErrorBox(QWidget*, const QString& caption, const QString& message) {
    shown.push_back({ShownBox::Kind::Error, caption, message, ui::MessageButtons::Ok});
}

ui::MessageResult ScriptedDialogs::showMessageBox(QWidget*, const QString& message,
                                                  const QString& caption,
                                                  ui::MessageButtons buttons) {
    shown.push_back({ShownBox::Kind::Message, caption, message, buttons});
    if (messageAnswers.empty())
        return ui::MessageResult::Ok;
    const ui::MessageResult answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

bool ScriptedDialogs::runOpenDialog(QWidget*, TOpenDialog& dialog) {
    shown.push_back({ShownBox::Kind::OpenDialog, {}, {}, ui::MessageButtons::OkCancel});
    lastOpenInitialDir = dialog.InitialDir();
    if (openAnswers.empty())
        return false;
    // A queued nullopt cancels this showing and is used up, so a script can cancel the first
    // dialog and accept files in the second.
    const std::optional<QStringList> answer = openAnswers.front();
    openAnswers.pop_front();
    if (!answer)
        return false;
    dialog.acceptFiles(*answer);
    return true;
}

std::vector<ShownBox> ScriptedDialogs::errors() const {
    std::vector<ShownBox> result;
    for (const ShownBox& box : shown)
        if (box.kind == ShownBox::Kind::Error)
            result.push_back(box);
    return result;
}

ScopedScriptedDialogs::ScopedScriptedDialogs() {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before ownership moves to the application; it stays usable only while this provider is
    // installed, so nested scopes must end in reverse order.
    dialogs_ = dialogs.get();
    previous_ = Application->SetDialogs(std::move(dialogs));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() {
    Application->SetDialogs(std::move(previous_));
}

} // namespace quavero::testing
