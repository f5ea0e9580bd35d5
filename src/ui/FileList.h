#pragma once

#include <QComboBox>

// The window's file lists: drop-down lists that cannot be typed into, not sorted, entries 16
// pixels high, each drawn as its plain text 2 pixels from its left edge on the entry's
// background. The list drops down below the box rather than over it, so that the box and its
// current entry stay in sight.
class FileList : public QComboBox {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent);

    static constexpr int entryHeight = 16;
    static constexpr int textIndent = 2;
};
