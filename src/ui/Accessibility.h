#pragma once

class QComboBox;
class QLabel;
class QWidget;

namespace quavero::ui {

// Leaves a widget out of what assistive technology (a screen reader) is shown of its window:
// for a control that is never visible and for pure decoration.
void hideFromAssistiveTechnology(QWidget* widget);

// Makes a label a read-out: its accessible name says what it shows (set it), and its text is
// read as the value, also by clients that only see the description (AT-SPI).
void readTextAsValue(QLabel* label);

// Keeps a drop-down list's accessible name (set it) where Qt would name it by its current
// entry, which is then read as its value.
void keepNameOfList(QComboBox* list);

// Installs, once per process, the accessible interfaces of the toolkit layer's own controls:
// the track bar reads its position as a time, the tool bar is a tool bar, read-outs give their
// text as the value, lists keep their names, and containers leave out the children hidden
// above.
void installAccessibleInterfaces();

} // namespace quavero::ui
