#pragma once

#include <QString>

class QWidget;

namespace quavero::ui {

// Gives a dialog a title bar with the close box alone: no minimize and no maximize button. Call it
// before the dialog is first shown. The dialog must place itself where its frame is on the screen:
// window managers force only windows of the dialog type there.
void useDialogFrame(QWidget& dialog);

// How wide a window must be for its title bar to show the caption whole beside the window
// manager's icon and buttons.
int titleBarWidth(const QString& caption);

} // namespace quavero::ui
