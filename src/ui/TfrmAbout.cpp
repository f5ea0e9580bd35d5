/*
 * Builds a fixed-size dialog in pixel coordinates and runs it modally. The constructor publishes
 * the object through a global pointer and gives each child the dialog as parent, so Qt deletes
 * them with it; FormCreate runs last and sets the caption. ShowModal then blocks until close()
 * ends the loop. The first showEvent places the window and selects the first address, while later
 * ones change neither position nor focus.
 */
#include "ui/TfrmAbout.h"

#include "ui/DialogFrame.h"
#include "ui/InterfaceTexts.h"
#include "ui/TApplication.h"
#include "ui/TImageList.h"

#include <QKeyEvent>
#include <QScreen>

TfrmAbout* frmAbout = nullptr;

namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed coordinates
// whatever the screen's DPI.
QFont pixelFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    return font;
}

// A read-only edit box, unlike a plain label, lets the user select and copy the address with mouse
// or keyboard. The parent owns the box.
QLineEdit* makeAddressBox(QWidget* parent, const QString& text, QRect geometry) {
    auto* box = new QLineEdit(text, parent);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setFrame(false);
    // A borderless edit box shows its text at the top, where its label's text stands, so that
    // both share a baseline; Qt would centre it and keep a pixel's margin above.
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setTextMargins(0, -1, 0, 0);
    // palette() gives a copy, so the changed background takes effect only through setPalette.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    box->setFocusPolicy(Qt::StrongFocus);
    // The cursor goes to the start so that an address wider than the box shows its beginning, not
    // its end.
    box->setCursorPosition(0);
    return box;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    frmAbout = this;
    setObjectName(QStringLiteral("frmAbout"));
    quavero::ui::useDialogFrame(*this);
    setFixedSize(265, 241);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));

    imgMainIcon = new QLabel(this);
    imgMainIcon->setPixmap(quavero::ui::resourcePicture(QStringLiteral("quavero.xpm"), {32, 32}));
    imgMainIcon->setGeometry(8, 8, 32, 32);

    txt1 = new TRzLabel(this);
    txt1->setText(QStringLiteral("Quavero"));
    txt1->setFont(pixelFont(QStringLiteral("Times New Roman"), 31));
    txt1->SetTextStyle(tsRaised);
    txt1->move(64, 8);
    // The size hint depends on text and font, so it is taken after both are set.
    txt1->resize(txt1->sizeHint());

    Bevel1 = new TBevel(this, bsBox);
    Bevel1->setGeometry(8, 56, 249, 2);

    txt2 = new TRzLabel(this);
    txt2->setText(QStringLiteral("© Vellumar Inc., 2026"));
    txt2->setFont(pixelFont(QStringLiteral("Arial"), 16));
    txt2->SetTextStyle(tsRaised);
    txt2->move(16, 72);
    txt2->resize(txt2->sizeHint());

    Bevel2 = new TBevel(this, bsBox);
    Bevel2->setGeometry(8, 104, 249, 2);

    lbWWW = new QLabel(QStringLiteral("Internet:"), this);
    lbWWW->move(16, 120);
    lbWWW->adjustSize();
    txtWWW = makeAddressBox(this, QStringLiteral("http://quavero.example.org"), {64, 120, 177, 17});

    lbEMail = new QLabel(QStringLiteral("E-Mail:"), this);
    lbEMail->move(16, 144);
    lbEMail->adjustSize();
    Edit1 = makeAddressBox(this, QStringLiteral("quavero@example.org"), {64, 144, 177, 17});
    setTabOrder(txtWWW, Edit1);

    Bevel3 = new TBevel(this, bsBottomLine);
    Bevel3->setGeometry(8, 160, 249, 9);

    btnClose = new TSpeedButton(this);
    btnClose->setGeometry(200, 184, 49, 49);
    btnClose->SetGlyph(quavero::ui::resourcePicture(QStringLiteral("close-glyph.xpm"), {128, 32}),
                       4);
    btnClose->setAccessibleName(QStringLiteral("Закрыть"));
    // The address boxes are read with the labels in front of them.
    lbWWW->setBuddy(txtWWW);
    lbEMail->setBuddy(Edit1);
    // Passing this as the context ends the connection together with the dialog.
    connect(btnClose, &QAbstractButton::clicked, this,
            quavero::ui::guarded([this] { btnCloseClick(); }));

    quavero::ui::guarded([this] { FormCreate(); })();
}

void TfrmAbout::FormCreate() {
    setWindowTitle(LoadStr(14));
}

void TfrmAbout::btnCloseClick() {
    close();
}

void TfrmAbout::ShowModal() {
    exec();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // Set once and never cleared. On a 1920 by 1040 area at the origin the centre is (959, 519);
    // less (132, 120), the window lands at (827, 399).
    if (!shownBefore_) {
        shownBefore_ = true;
        // Centred on the screen the first time; afterwards it stays where the user left it.
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(available.center() - QPoint(width() / 2, height() / 2));
        }
        txtWWW->setFocus(Qt::OtherFocusReason);
        txtWWW->selectAll();
    }
    QDialog::showEvent(event);
}

// QDialog's own handler would turn Escape into reject(), so only other keys are passed on to it.
void TfrmAbout::keyPressEvent(QKeyEvent* event) {
    // No key is bound in this window: Esc does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
