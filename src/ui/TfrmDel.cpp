/*
 * Lays out a fixed-size dialog with a read-only text, a button that starts btnRegistryClick and
 * one that backs out. The constructor makes the widgets first and then lets FormCreate fill in
 * their texts. ShowModal centres the window anew at each call and blocks until the dialog ends.
 */
#include "ui/TfrmDel.h"

#include "ui/DialogFrame.h"
#include "ui/InterfaceTexts.h"
#include "ui/TApplication.h"
#include "ui/TImageList.h"

#include <QScreen>

TfrmDel* frmDel = nullptr;

TfrmDel::TfrmDel(QWidget* parent) : QDialog(parent) {
    frmDel = this;
    setObjectName(QStringLiteral("frmDel"));
    quavero::ui::useDialogFrame(*this);
    setFixedSize(225, 178);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    Image = new QLabel(this);
    Image->setPixmap(quavero::ui::resourcePicture(QStringLiteral("skull.xpm"), {50, 50}));
    Image->setGeometry(8, 8, 50, 50);

    // With both scroll bars off, the wrapped text has to fit into 153 by 49 pixels to be seen
    // whole; nothing on screen hints at more.
    txtH = new QPlainTextEdit(this);
    txtH->setGeometry(64, 8, 153, 49);
    txtH->setReadOnly(true);
    txtH->setWordWrapMode(QTextOption::WordWrap);
    txtH->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtH->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtH->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtH->document()->setDocumentMargin(1);
    QPalette palette = txtH->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    txtH->setPalette(palette);

    Bevel2 = new TBevel(this, bsBottomLine);
    Bevel2->setGeometry(8, 56, 209, 10);

    btnRegistry = new TSpeedButton(this);
    btnRegistry->setGeometry(32, 80, 161, 25);
    // Keeps the tip up for seven seconds instead of a time Qt works out from its length.
    btnRegistry->setToolTipDuration(7000);
    connect(btnRegistry, &QAbstractButton::clicked, this,
            quavero::ui::guarded([this] { btnRegistryClick(); }));

    Bevel3 = new TBevel(this, bsTopLine);
    Bevel3->setGeometry(8, 120, 209, 9);

    btnCancel = new TSpeedButton(this);
    btnCancel->setGeometry(72, 144, 81, 25);
    // A copy of the dialog's font, so the 11-pixel size carries over and the other widgets stay
    // upright.
    QFont bold = font;
    bold.setBold(true);
    bold.setItalic(true);
    btnCancel->setFont(bold);
    connect(btnCancel, &QAbstractButton::clicked, this,
            quavero::ui::guarded([this] { btnCancelClick(); }));

    // Must come last: FormCreate uses txtH and both buttons without checking for null.
    quavero::ui::guarded([this] { FormCreate(); })();
}

void TfrmDel::FormCreate() {
    setWindowTitle(LoadStr(10));
    txtH->setPlainText(LoadStr(9));
    btnRegistry->setText(LoadStr(11));
    btnCancel->setText(LoadStr(13));
    btnRegistry->setToolTip(LoadStr(12));
}

void TfrmDel::btnCancelClick() {
    reject();
}

void TfrmDel::ShowModal() {
    // Without a primary screen the move is skipped and the dialog still opens.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    exec();
}
