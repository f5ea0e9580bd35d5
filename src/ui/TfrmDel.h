#pragma once

#include "ui/TBevel.h"
#include "ui/TSpeedButton.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

// The registry cleanup dialog: created hidden at start-up, shown modally from the Options menu.
class TfrmDel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDel(QWidget* parent = nullptr);

    QLabel* Image = nullptr;
    QPlainTextEdit* txtH = nullptr;
    TBevel* Bevel2 = nullptr;
    TSpeedButton* btnRegistry = nullptr;
    TBevel* Bevel3 = nullptr;
    TSpeedButton* btnCancel = nullptr;

    void FormCreate();
    void btnCancelClick();
    void btnRegistryClick();
    void ShowModal();

private:
    // Gives back the commands the association replaced wherever the class branch still names
    // the player, whatever the check mark says. True when none names it afterwards; a failure
    // is shown in the error box first.
    bool restoreAssociation();
};

extern TfrmDel* frmDel;
