#include "ui/OpenFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

OpenFileDialog::OpenFileDialog(QWidget* parent) : QFileDialog(parent) {
    // Qt's own dialog rather than a platform one: it honours every setting on any desktop.
    setOption(QFileDialog::DontUseNativeDialog);
}

QStringList OpenFileDialog::chosenFiles() const {
    return named_.isEmpty() ? selectedFiles() : named_;
}

QStringList OpenFileDialog::namedFiles() const {
    const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameField == nullptr || !nameField->text().contains(u'"'))
        return {};
    // "name" "name" ...: every second piece between the quotes is a name.
    const QStringList pieces = nameField->text().split(u'"');
    QStringList files;
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        QString name = pieces.at(i);
        if (name.isEmpty())
            continue;
        if (name == u'~' || name.startsWith(QStringLiteral("~/")))
            name.replace(0, 1, QDir::homePath());
        files << QDir::cleanPath(directory().absoluteFilePath(name));
    }
    return files.size() > 1 ? files : QStringList();
}

void OpenFileDialog::accept() {
    named_.clear();
    const QStringList named = namedFiles();
    if (named.isEmpty() || fileMode() != ExistingFiles) {
        QFileDialog::accept();
        return;
    }
    for (const QString& file : named) {
        const QFileInfo info(file);
        if (info.isDir()) {
            QFileDialog::accept(); // Qt opens the folder
            return;
        }
        if (!info.exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nFile not found.\nPlease verify the "
                                                 "correct file name was given.")
                                     .arg(info.fileName()));
            return;
        }
    }
    named_ = named;
    // Not QFileDialog's own accept: it would answer with its selection, not the names in the order
    // they were typed.
    QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
}
