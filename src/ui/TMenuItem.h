#pragma once

#include <QAction>
#include <functional>

// A menu item whose check mark changes only when its handler says so: Qt would flip a
// checkable action before the handler runs, and a handler that fails must leave the mark as it was.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    enum class Kind { Command, CheckItem };

    TMenuItem(QObject* parent, Kind kind = Kind::Command);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }

    // Runs under the application's error handler.
    std::function<void()> OnClick;
};
