#include "ui/QtDialogProvider.h"

#include "ui/TOpenDialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quavero::ui {

namespace {

// The boxes' buttons carry their text alone, as the system's boxes do.
void removeButtonIcons(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
}

} // namespace

void QtDialogProvider::showErrorBox(QWidget* parent, const QString& caption,
                                    const QString& message) {
    QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
    removeButtonIcons(box);
    box.exec();
}

MessageResult QtDialogProvider::showMessageBox(QWidget* parent, const QString& message,
                                               const QString& caption, MessageButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, caption, message, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    if (buttons == MessageButtons::OkCancel)
        box.addButton(QMessageBox::Cancel);
    removeButtonIcons(box);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok ? MessageResult::Ok : MessageResult::Cancel;
}

bool QtDialogProvider::runOpenDialog(QWidget* parent, TOpenDialog& dialog) {
    // Qt's own dialog rather than a platform one: it honours every setting below on any desktop.
    QFileDialog fileDialog(parent);
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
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
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return false;
    dialog.acceptFiles(fileDialog.selectedFiles());
    return true;
}

} // namespace quavero::ui
