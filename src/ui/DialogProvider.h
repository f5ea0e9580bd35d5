#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TOpenDialog;

namespace quavero::ui {

enum class MessageButtons { Ok, OkCancel };
enum class MessageResult { Ok, Cancel };

// The standard boxes and dialogs the windows use. The program shows real ones; tests install a
// provider that answers from a script and records what was shown, so no test waits on a dialog.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // The error box: error icon, one OK button.
    virtual void showErrorBox(QWidget* parent, const QString& caption, const QString& message) = 0;
    // The plain message box: no icon, the first button is the default.
    virtual MessageResult showMessageBox(QWidget* parent, const QString& message,
                                         const QString& caption, MessageButtons buttons) = 0;
    // Runs the open dialog; on confirmation fills its Files and FileName and returns true.
    virtual bool runOpenDialog(QWidget* parent, TOpenDialog& dialog) = 0;
};

} // namespace quavero::ui
