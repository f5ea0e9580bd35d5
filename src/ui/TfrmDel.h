#pragma once

#include "ui/TBevel.h"
#include "ui/TSpeedButton.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

#include <functional>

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
    // The removal; installed by the settings layer so that this window knows nothing of the store.
    std::function<void()> OnRegistryClick;
    void ShowModal();
};

extern TfrmDel* frmDel;
