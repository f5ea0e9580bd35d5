#include "ui/QtDialogProvider.h"

#include "ui/DialogFrame.h"
#include "ui/OpenFileDialog.h"
#include "ui/TOpenDialog.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace quavero::ui {

namespace {

// The boxes' buttons carry their text alone, as the system's boxes do.
void removeButtonIcons(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
}

// Qt sizes a box to its text and buttons alone; the window manager then cuts a longer caption.
// A row as wide as the caption needs, below everything else, widens the box.
void makeRoomForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = titleBarWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The message boxes: a title bar with the close box alone, wide enough for the caption, buttons
// without icons.
void prepareBox(QMessageBox& box) {
    useDialogFrame(box);
    removeButtonIcons(box);
    makeRoomForCaption(box);
}

} // namespace

void QtDialogProvider::showErrorBox(QWidget* parent, const QString& caption,
                                    const QString& message) {
    QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
    prepareBox(box);
    box.exec();
}

MessageResult QtDialogProvider::showMessageBox(QWidget* parent, const QString& message,
                                               const QString& caption, MessageButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, caption, message, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    if (buttons == MessageButtons::OkCancel)
        box.addButton(QMessageBox::Cancel);
    prepareBox(box);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok ? MessageResult::Ok : MessageResult::Cancel;
}

bool QtDialogProvider::runOpenDialog(QWidget* parent, TOpenDialog& dialog) {
    // The open dialog keeps the window manager's dialog frame: it is large, and only for a dialog
    // does the window manager keep the whole frame on the screen.
    OpenFileDialog fileDialog(parent);
    // The filters are shown by their names alone; Qt reads their patterns from the brackets.
    fileDialog.setOption(QFileDialog::HideNameFilterDetails);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    const bool multiSelect = dialog.Options().testFlag(ofAllowMultiSelect);
    const bool mustExist = dialog.Options().testFlag(ofFileMustExist);
    fileDialog.setFileMode(multiSelect
                               ? QFileDialog::ExistingFiles
                               : (mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    const QStringList filters = dialog.qtNameFilters();
    fileDialog.setNameFilters(filters);
    const int index = dialog.FilterIndex() - 1;
    if (index >= 0 && index < filters.size())
        fileDialog.selectNameFilter(filters.at(index));
    if (!dialog.InitialDir().isEmpty())
        fileDialog.setDirectory(dialog.InitialDir());
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.chosenFiles().isEmpty())
        return false;
    dialog.acceptFiles(fileDialog.chosenFiles());
    return true;
}

} // namespace quavero::ui
