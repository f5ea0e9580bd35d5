#pragma once

#include "ui/DialogProvider.h"

namespace quavero::ui {

// The real boxes and dialogs, built from Qt's widgets.
class QtDialogProvider final : public DialogProvider {
public:
    void showErrorBox(QWidget* parent, const QString& caption, const QString& message) override;
    MessageResult showMessageBox(QWidget* parent, const QString& message, const QString& caption,
                                 MessageButtons buttons) override;
    bool runOpenDialog(QWidget* parent, TOpenDialog& dialog) override;
};

} // namespace quavero::ui
