#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

class QWidget;

enum TOpenOption {
    ofReadOnly = 0x1,
    ofHideReadOnly = 0x2,
    ofNoChangeDir = 0x4,
    ofAllowMultiSelect = 0x8,
    ofPathMustExist = 0x10,
    ofFileMustExist = 0x20,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

// The open dialog's settings and its last result. Showing it goes through the application's
// dialog provider, so tests can answer it.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner) : owner_(owner) {}

    // "name|patterns|name|patterns..." with patterns separated by ";".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    // 1-based, as the filter pairs are numbered.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions options) { options_ = options; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& folder) { initialDir_ = folder; }

    // The first chosen file of the last confirmed showing; empty until one.
    QString FileName() const { return fileName_; }
    // Every file of the last confirmed showing, in the order the dialog reported them.
    QStringList Files() const { return files_; }

    // Shows the dialog; true when the user confirmed a choice.
    bool Execute();

    // Used by the dialog providers.
    void acceptFiles(const QStringList& files);
    // The filter pairs as Qt name filters, "name (pattern pattern)".
    QStringList qtNameFilters() const;

private:
    QWidget* owner_;
    QString filter_;
    int filterIndex_ = 1;
    TOpenOptions options_;
    QString initialDir_;
    QString fileName_;
    QStringList files_;
};
