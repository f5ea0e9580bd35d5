#pragma once

#include <QFileDialog>
#include <QStringList>

// Qt's own open dialog, answering with the files in the order the user named them. Qt answers
// with the selection of its file list, which it derives from the name field while the user types
// and which it rebuilds in the list's own order whenever the folder's listing changes: names
// typed as "a.mid" "b.mid" can come back reordered, or with one of them missing.
class OpenFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit OpenFileDialog(QWidget* parent);

    // The files of the last accepted showing: the names in the name field, in their order, when
    // it names several; Qt's selection otherwise.
    QStringList chosenFiles() const;

protected:
    void accept() override;

private:
    // The quoted names of the name field as full paths; empty when it holds a single name.
    QStringList namedFiles() const;

    QStringList named_;
};
