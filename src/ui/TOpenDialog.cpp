/*
 * Holds what the open dialog is set to and what it returned; Execute hands the object to the
 * application's provider.
 */
#include "ui/TOpenDialog.h"

#include "ui/TApplication.h"

bool TOpenDialog::Execute() {
    return Application->dialogs().runOpenDialog(owner_, *this);
}

void TOpenDialog::acceptFiles(const QStringList& files) {
    files_ = files;
    fileName_ = files.isEmpty() ? QString() : files.first();
}

QStringList TOpenDialog::qtNameFilters() const {
    const QStringList parts = filter_.split(u'|');
    QStringList filters;
    // A last name without patterns is dropped: "A|*.a; *.b|C" gives only "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(u' '));
    }
    return filters;
}
