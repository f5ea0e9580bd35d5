#pragma once

#include "ui/TBevel.h"
#include "ui/TRzLabel.h"
#include "ui/TSpeedButton.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

// The About window: created hidden at start-up, shown modally from the Help menu; closing it
// only hides it, and every later showing finds it where the user left it.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* imgMainIcon = nullptr;
    TRzLabel* txt1 = nullptr;
    TBevel* Bevel1 = nullptr;
    TRzLabel* txt2 = nullptr;
    TBevel* Bevel2 = nullptr;
    QLabel* lbWWW = nullptr;
    QLineEdit* txtWWW = nullptr;
    QLabel* lbEMail = nullptr;
    QLineEdit* Edit1 = nullptr;
    TBevel* Bevel3 = nullptr;
    TSpeedButton* btnClose = nullptr;

    void FormCreate();
    void btnCloseClick();
    void ShowModal();

    bool shownBefore() const { return shownBefore_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool shownBefore_ = false;
};

extern TfrmAbout* frmAbout;
