/*
 * Builds the player's main window and turns its menu, button, key and window events into handler
 * calls. The constructor creates the controls first, then the timers and the media player, and
 * runs FormCreate once all of them exist, because reading the command line may open a track and
 * start playing. Exit, Esc and the title bar all end in closeEvent, which saves the settings
 * before the program terminates. The enabled flags of the controls double as the transport state,
 * so they have to change together with it.
 */
#include "ui/TForm1.h"

#include "media/device/TMediaPlayer.h"
#include "ui/FileList.h"
#include "ui/InterfaceTexts.h"
#include "ui/TApplication.h"
#include "ui/TfrmAbout.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>

// Null while no window exists, so users of it have to test it first.
TForm1* Form1 = nullptr;
bool CloseAfterPlay = false;
// Milliseconds moved per wind tick. windPress resets it to 1000 and each Timer1 tick adds 1000.
int WindStep = 0;
// 1 winds forward and 2 back; Timer3Timer treats whatever is not 1 as back.
int WindDirection = 0;

namespace {

constexpr int clientWidth = 453;
constexpr int clientHeight = 85;
constexpr int designLeft = 213;
constexpr int designTop = 111;
constexpr int hintHidePause = 7000;
constexpr auto applicationTitle = "Quavero";

QFont windowFont(int pixelHeight) {
    QFont font(QStringLiteral("MS Sans Serif"));
    // A pixel size keeps the text in step with the fixed pixel layout, whatever the screen's DPI.
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace

TForm1::TForm1(const QStringList& parameters, QWidget* parent,
               std::shared_ptr<quavero::media::AudioOutput> audioOutput)
    : QMainWindow(parent), imgImageList(QStringLiteral("bar-"), 7),
      imgDisImageList(QStringLiteral("bar-disabled-"), 7), dlgOpenDialog(this),
      parameters_(parameters) {
    // Set before anything is built, so that code reached from the rest of the constructor already
    // finds the window.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(applicationTitle));
    setWindowIcon(QIcon(quavero::ui::resourcePicture(QStringLiteral("quavero.xpm"), {32, 32})));
    // A single fixed border: system menu and minimize, no maximize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(windowFont(11));
    // The window is no Tab stop: Tab goes round the file list and the track bar alone. While
    // both are disabled the window holds the focus itself, so that its keys (Esc) reach it, also
    // once the menu bar, used from the keyboard, gives the focus back.
    setFocusPolicy(Qt::NoFocus);
    setFocus(Qt::OtherFocusReason);

    buildMenu();
    buildClientArea();
    buildOpenDialog();
    describeControlsForAssistiveTechnology();
    // Sound files dropped anywhere on the window are opened as the open dialog's choice.
    setAcceptDrops(true);

    // Timer1 raises the wind step, Timer2 refreshes the position display and Timer3 performs the
    // wind steps. With a wind button held, Timer3 seeks about five times by 1000 ms before Timer1
    // first raises the step to 2000 ms.
    Timer1 = new TTimer(this, 500);
    Timer2 = new TTimer(this, 100);
    Timer3 = new TTimer(this, 100);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2->OnTimer = [this] { Timer2Timer(); };
    Timer3->OnTimer = [this] { Timer3Timer(); };

    MediaPlayer = new TMediaPlayer(this, std::move(audioOutput));
    MediaPlayer->OnNotify = quavero::ui::guarded([this] { MediaPlayerNotify(); });
    // Needed before FormCreate, since opening a track from the command line already formats its
    // length.
    timeFormat_ = quavero::playback::LongTimeFormat::fromSystemLocale();

    // The menu bar's height comes on top, so the client area keeps its 85 pixels: a bar of 20
    // gives a window 105 high.
    setFixedSize(clientWidth, clientHeight + menuBar()->sizeHint().height());
    move(designLeft, designTop);

    quavero::ui::guarded([this] { FormCreate(); })();
    // Qt holds back the resize event of a hidden window until it is shown, so the first layout is
    // done by hand.
    FormResize();
}

TForm1::~TForm1() {
    // A window constructed later may have taken the pointer over; that one must stay registered.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    // Titles and captions stay empty here, apart from the help menu's; FormCreate fills them in
    // from the numbered texts.
    mnuFile = bar->addMenu(QString());
    mnuFileOpen = new TMenuItem(this);
    mnuFileOpen->OnClick = [this] { mnuFileOpenClick(); };
    mnuFile->addAction(mnuFileOpen);
    N3 = mnuFile->addSeparator();
    mnuFileExit = new TMenuItem(this);
    mnuFileExit->OnClick = [this] { mnuFileExitClick(); };
    mnuFile->addAction(mnuFileExit);

    mnuOpt = bar->addMenu(QString());
    mnuOptRound = new TMenuItem(this, TMenuItem::Kind::CheckItem);
    mnuOptRound->OnClick = [this] { mnuOptRoundClick(); };
    mnuOpt->addAction(mnuOptRound);
    N1 = mnuOpt->addSeparator();
    mnuOptAs = new TMenuItem(this, TMenuItem::Kind::CheckItem);
    mnuOptAs->OnClick = [this] { mnuOptAsClick(); };
    mnuOpt->addAction(mnuOptAs);
    N2 = mnuOpt->addSeparator();
    mnuOptDel = new TMenuItem(this);
    mnuOptDel->OnClick = [this] { mnuOptDelClick(); };
    mnuOpt->addAction(mnuOptDel);

    mnuHelp = bar->addMenu(QStringLiteral("&?"));
    mnuHelpAbout = new TMenuItem(this);
    mnuHelpAbout->OnClick = [this] { mnuHelpAboutClick(); };
    mnuHelp->addAction(mnuHelpAbout);

    // A popup is a window of its own and does not inherit the bar's font; it is given it.
    for (QMenu* menu : {mnuFile, mnuOpt, mnuHelp})
        menu->setFont(bar->font());
}

void TForm1::buildToolBar() {
    ToolBar = new TToolBar(client, imgImageList, imgDisImageList);
    ToolBar->setGeometry(0, 0, clientWidth, ToolBar->height());

    btnBarOpen = ToolBar->addButton(0);
    btnBarOpen->setToolTipDuration(hintHidePause);
    connect(btnBarOpen, &QToolButton::clicked, this,
            quavero::ui::guarded([this] { btnBarOpenClick(); }));
    ToolButton3 = ToolBar->addDivider(24);

    cmbFiles = new FileList(ToolBar);
    cmbFiles->setObjectName(QStringLiteral("cmbFiles"));
    cmbFiles->resize(122, 21);
    cmbFiles->setEnabled(false);
    cmbFiles->setFocusPolicy(Qt::StrongFocus);
    // The filter sees key presses before the list does, which lets Esc close the window while the
    // list has the focus.
    cmbFiles->installEventFilter(this);
    // Only the user's pick runs the change handler; a selection made by the program does not.
    connect(cmbFiles, &QComboBox::activated, this,
            quavero::ui::guarded([this] { cmbFilesChange(); }));
    ToolBar->addControl(cmbFiles);
    ToolButton1 = ToolBar->addDivider(20);

    btnBarPlay = ToolBar->addButton(1);
    btnBarStop = ToolBar->addButton(2);
    btnBarPause = ToolBar->addButton(3);
    btnBarPause->hide();
    btnBarBack = ToolBar->addButton(5);
    btnBarFor = ToolBar->addButton(6);
    // Nothing is loaded yet. OpenTrack enables play and the wind buttons for a start-up or dialog
    // track. Later a disabled play button means that playback is wanted, and seeking and winding
    // resume the device on that sign.
    for (TToolButton* button : {btnBarPlay, btnBarStop, btnBarPause, btnBarBack, btnBarFor})
        button->setEnabled(false);
    connect(btnBarPlay, &QToolButton::clicked, this,
            quavero::ui::guarded([this] { btnBarPlayClick(); }));
    connect(btnBarStop, &QToolButton::clicked, this,
            quavero::ui::guarded([this] { btnBarStopClick(); }));
    // The wind buttons act on press and release of any mouse button, and have no click.
    btnBarBack->installEventFilter(this);
    btnBarFor->installEventFilter(this);
    ToolButton2 = ToolBar->addDivider(21);

    txtLabelPos = new QLabel(QStringLiteral("0:00:00"), ToolBar);
    txtLabelPos->setObjectName(QStringLiteral("txtLabelPos"));
    txtLabelPos->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    txtLabelPos->setLineWidth(1);
    txtLabelPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtLabelPos->setFont(windowFont(13));
    ToolBar->addControl(txtLabelPos);
    ToolButton4 = ToolBar->addDivider(21);

    btnBarExit = ToolBar->addButton(4);
    btnBarExit->setToolTipDuration(hintHidePause);
    connect(btnBarExit, &QToolButton::clicked, this,
            quavero::ui::guarded([this] { btnBarExitClick(); }));
}

void TForm1::buildClientArea() {
    client = new QWidget(this);
    client->setFixedSize(clientWidth, clientHeight);
    setCentralWidget(client);

    buildToolBar();

    Track = new TTrack(client);
    Track->setObjectName(QStringLiteral("Track"));
    Track->setGeometry(0, ToolBar->height(), clientWidth, 33);
    Track->SetMin(0);
    // A placeholder range; setUpTrackBar replaces it with the track's length in milliseconds.
    Track->SetMax(10);
    Track->SetPosition(0);
    Track->setEnabled(false);
    Track->installEventFilter(this);
    Track->OnChange = [this] { TrackChange(); };
    Track->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        TrackMouseDown(button, shift, x, y);
    };
    Track->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        TrackMouseUp(button, shift, x, y);
    };

    Label1 = new QLabel(QStringLiteral("0"), client);
    Label1->move(10, Track->y() + Track->height());
    Label1->adjustSize();

    txtLabel = new QLabel(client);
    txtLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A label of zero width at x = 443 marks the right edge from which setLengthText grows the
    // text leftwards.
    txtLabel->move(Track->x() + Track->width() - 10, Track->y() + Track->height());
    txtLabel->resize(0, QFontMetrics(font()).height());

    // Entry i holds the full path behind entry i of cmbFiles. OpenTrack looks paths up by the
    // visible list's index, so both lists must be cleared and filled together.
    cmbPaths = new FileList(client);
    cmbPaths->setGeometry(16, 104, 337, 21);
    cmbPaths->hide();

    setTabOrder(cmbFiles, Track);
}

void TForm1::buildOpenDialog() {
    dlgOpenDialog.SetFilter(QStringLiteral(
        "mid, rmi|*.mid; *.rmi|mid|*.mid|rmi|*.rmi|wav|*.wav|Все типы|*.mid;*.rmi;*.wav"));
    // The filter holds five pairs of description and patterns, and the index counts from 1, so 5
    // preselects the last pair, which covers all three extensions.
    dlgOpenDialog.SetFilterIndex(5);
    dlgOpenDialog.SetOptions(ofReadOnly | ofHideReadOnly | ofNoChangeDir | ofAllowMultiSelect |
                             ofPathMustExist | ofFileMustExist);
}

void TForm1::FormCreate() {
    Application->SetHintHidePause(hintHidePause);
    Application->SetTitle(QString::fromLatin1(applicationTitle));
    Application->SetShowHint(true);
    // These globals outlive a window, so each new one resets them. This has to precede
    // readCommandLine, which sets CloseAfterPlay on "/close"; the other way round the switch would
    // be lost.
    CloseAfterPlay = false;
    WindStep = 0;

    mnuFile->setTitle(LoadStr(1));
    mnuFileOpen->SetCaption(LoadStr(2));
    mnuFileExit->SetCaption(LoadStr(3));
    mnuOpt->setTitle(LoadStr(4));
    mnuOptAs->SetCaption(LoadStr(6));
    mnuOptRound->SetCaption(LoadStr(5));
    mnuOptDel->SetCaption(LoadStr(7));
    mnuHelpAbout->SetCaption(LoadStr(8));
    btnBarOpen->setToolTip(LoadStr(15));
    btnBarExit->setToolTip(LoadStr(16));

    LoadSet();
    // Last, because it can start playback at once, when captions and settings should already be in
    // place. An exception leaving LoadSet would skip it.
    readCommandLine();
}

void TForm1::FormClose() {
    SaveSet();
}

// The modifiers are ignored, so Shift+Esc closes the window as well.
void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape)
        Close();
}

void TForm1::FormResize() {
    const QFontMetrics metrics(txtLabel->font());
    // Puts the label's right edge 10 pixels inside the track bar's: with a bar 453 wide and a text
    // of 40, x becomes 403.
    txtLabel->move(Track->x() + Track->width() - txtLabel->width() - 10,
                   Track->y() + Track->height());
    Label1->move(Label1->x(), Track->y() + Track->height());
    // A fixed sample sets the width instead of the current time, so the display does not change
    // size while a track plays.
    const QString widest = QStringLiteral("0000:00:00");
    txtLabelPos->resize(metrics.horizontalAdvance(widest), metrics.height() + 1);
    // Comes after the resize, so that the bar is laid out with the label's new width.
    ToolBar->arrange();
}

void TForm1::setLengthText(const QString& text) {
    // The old right edge must be read before the geometry changes. With the edge at 443, a text 50
    // wide starts at 393; an empty text gives width 0 and still keeps the edge for the next call.
    const int right = txtLabel->x() + txtLabel->width();
    txtLabel->setText(text);
    const int width = QFontMetrics(txtLabel->font()).horizontalAdvance(text);
    txtLabel->setGeometry(right - width, txtLabel->y(), width, txtLabel->height());
}

void TForm1::focusFirstEnabledControl() {
    // A disabled holder, or the window itself, counts as no holder. If both controls are disabled
    // too, the loop finds nothing and the focus stays where it is.
    if (QWidget* holder = focusWidget(); holder != nullptr && holder != this && holder->isEnabled())
        return;
    for (QWidget* control : {static_cast<QWidget*>(cmbFiles), static_cast<QWidget*>(Track)}) {
        if (control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TForm1::mnuFileExitClick() {
    Close();
}

void TForm1::btnBarExitClick() {
    Close();
}

void TForm1::mnuOptRoundClick() {
    // The handler flips the mark itself and so relies on the item not having toggled already; two
    // flips would cancel out.
    mnuOptRound->SetChecked(!mnuOptRound->Checked());
}

void TForm1::mnuHelpAboutClick() {
    if (frmAbout)
        frmAbout->ShowModal();
}

void TForm1::Close() {
    // Goes through QWidget::close(), so that closeEvent runs and the settings are saved;
    // terminating directly would skip that.
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Saving comes before Terminate, while the controls that hold the options are still there to
    // be read.
    quavero::ui::guarded([this] { FormClose(); })();
    event->accept();
    Application->Terminate();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Serves keys that arrive while the window itself has the focus. A key other than Esc that a
    // filtered control ignores also travels up to here, so FormKeyDown can run twice for it; this
    // is harmless only as long as Esc is the one key it acts on.
    quavero::ui::guarded([&] { FormKeyDown(event->key(), event->modifiers()); })();
    QMainWindow::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Tested first, so the wind buttons' events never reach the key handling below.
    if (watched == btnBarBack || watched == btnBarFor)
        return windButtonEvent(watched, event);
    if (event->type() == QEvent::KeyPress && (watched == cmbFiles || watched == Track)) {
        auto* key = static_cast<QKeyEvent*>(event);
        quavero::ui::guarded([&] { FormKeyDown(key->key(), key->modifiers()); })();
        // The window would see the key again if it went on up; Esc has been handled here.
        return key->key() == Qt::Key_Escape;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    quavero::ui::guarded([this] { FormResize(); })();
}

void TForm1::changeEvent(QEvent* event) {
    // Qt gives the focus back to whatever held it; where that was the window itself while a
    // control is enabled, the first enabled control takes it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        focusFirstEnabledControl();
    // The regional settings are read again whenever the system announces a change of them.
    if (event->type() == QEvent::LocaleChange)
        timeFormat_ = quavero::playback::LongTimeFormat::fromSystemLocale();
    QMainWindow::changeEvent(event);
}

// Uses the stored regional format. After a locale change, texts already on display keep their old
// form until they are next written.
QString TForm1::FormatPlayTime(std::int64_t milliseconds) const {
    return quavero::playback::formatPlayTime(milliseconds, timeFormat_);
}
