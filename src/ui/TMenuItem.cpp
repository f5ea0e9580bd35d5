/*
 * Forwards an action's trigger to OnClick through the application's guard, leaving any change of
 * the mark to it.
 */
#include "ui/TMenuItem.h"

#include "ui/TApplication.h"

#include <QSignalBlocker>

TMenuItem::TMenuItem(QObject* parent, Kind kind) : QAction(parent) {
    setCheckable(kind == Kind::CheckItem);
    connect(this, &QAction::triggered, this, quavero::ui::guarded([this](bool checked) {
                if (isCheckable()) {
                    // Undone silently, before OnClick can read the mark.
                    const QSignalBlocker blocker(this);
                    setChecked(!checked);
                }
                if (OnClick)
                    OnClick();
            }));
}
