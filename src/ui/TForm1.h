#pragma once

#include "playback/PlayTimeFormat.h"
#include "ui/TImageList.h"
#include "ui/TMenuItem.h"
#include "ui/TOpenDialog.h"
#include "ui/TTimer.h"
#include "ui/TToolBar.h"
#include "ui/TTrack.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class TMediaPlayer;
namespace quavero::media {
class AudioOutput;
}

// How an entry is opened; the variants differ in their steps and in what follows them.
enum class OpenVariant { StartUp, Dialog, Advance, Wrap, Pick };

// The player's main window. Its state lives in its controls: the playlist in cmbPaths and
// cmbFiles, the transport in the enabled flags of btnBarPlay and btnBarStop, the options in the
// check marks of the menu.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // parameters: the command line after the program's own path. audioOutput: where the media
    // device plays; nullptr for the real output (tests pass a manual clock).
    explicit TForm1(const QStringList& parameters, QWidget* parent = nullptr,
                    std::shared_ptr<quavero::media::AudioOutput> audioOutput = nullptr);
    ~TForm1() override;

    // Controls, named as the window's design names them.
    QWidget* client = nullptr; // the client area, 453 x 85, below the menu bar
    TImageList imgImageList;
    TImageList imgDisImageList;
    TToolBar* ToolBar = nullptr;
    TToolButton* btnBarOpen = nullptr;
    QWidget* ToolButton3 = nullptr;
    QComboBox* cmbFiles = nullptr;
    QWidget* ToolButton1 = nullptr;
    TToolButton* btnBarPlay = nullptr;
    TToolButton* btnBarStop = nullptr;
    TToolButton* btnBarPause = nullptr;
    TToolButton* btnBarBack = nullptr;
    TToolButton* btnBarFor = nullptr;
    QWidget* ToolButton2 = nullptr;
    QLabel* txtLabelPos = nullptr;
    QWidget* ToolButton4 = nullptr;
    TToolButton* btnBarExit = nullptr;
    TTrack* Track = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* txtLabel = nullptr;
    QComboBox* cmbPaths = nullptr;
    TOpenDialog dlgOpenDialog;
    TTimer* Timer1 = nullptr;
    TTimer* Timer2 = nullptr;
    TTimer* Timer3 = nullptr;
    TMediaPlayer* MediaPlayer = nullptr;

    QMenu* mnuFile = nullptr;
    TMenuItem* mnuFileOpen = nullptr;
    QAction* N3 = nullptr;
    TMenuItem* mnuFileExit = nullptr;
    QMenu* mnuOpt = nullptr;
    TMenuItem* mnuOptRound = nullptr;
    QAction* N1 = nullptr;
    TMenuItem* mnuOptAs = nullptr;
    QAction* N2 = nullptr;
    TMenuItem* mnuOptDel = nullptr;
    QMenu* mnuHelp = nullptr;
    TMenuItem* mnuHelpAbout = nullptr;

    // Handlers.
    void FormCreate();
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormResize();
    void mnuFileExitClick();
    void btnBarExitClick();
    void mnuOptRoundClick();
    void mnuHelpAboutClick();

    // Settings.
    void LoadSet();
    void SaveSet();
    // The folder the open dialog's file name lies in, as the settings keep it.
    static QString folderOfFileName(const QString& fileName);

    // File-type association and registry cleanup.
    void mnuOptAsClick();
    // Associates the extension while mnuOptAs is unchecked, restores it while it is checked.
    // False when restoring left the player's commands because the earlier ones are unknown.
    bool Asso(const QString& extension);
    void mnuOptDelClick();

    // Playlist and track opening.
    void OpenTrack(int index, OpenVariant variant);
    void mnuFileOpenClick();
    void btnBarOpenClick();
    // What follows a confirmed open dialog: its files become the playlist, the first is opened.
    void openChosenFiles();
    // Files chosen elsewhere (dropped on the window, opened from the desktop's sound menu), in
    // their order: as if chosen in the open dialog.
    void openAsChosen(const QStringList& files);
    void cmbFilesChange();
    // Transport and end of track.
    void btnBarPlayClick();
    void btnBarStopClick();
    void MediaPlayerNotify();
    void MPSuccess();
    void MPAbort();
    // Position display, seeking and winding.
    void Timer2Timer();
    void TrackChange();
    void TrackMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TrackMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void btnBarForMouseDown();
    void btnBarForMouseUp();
    void btnBarBackMouseDown();
    void btnBarBackMouseUp();
    void Timer3Timer();
    void Timer1Timer();

    // A time as text in the user's long time format.
    QString FormatPlayTime(std::int64_t milliseconds) const;

    // Closes the main window, which ends the program.
    void Close();
    // Sets txtLabel's text; the label sizes itself and keeps its right edge.
    void setLengthText(const QString& text);
    // While none of the window's controls holds the focus, gives it to the first enabled one in
    // the tab order (cmbFiles before Track); the window receives it when it is next active.
    void focusFirstEnabledControl();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void readCommandLine();
    void showTrackName();
    void setUpTrackBar(int divisor);
    void windPress(int direction);
    void windRelease();
    bool windButtonEvent(QObject* watched, QEvent* event);

    void buildMenu();
    void buildToolBar();
    void buildClientArea();
    void buildOpenDialog();
    void describeControlsForAssistiveTechnology();

    QStringList parameters_;
    quavero::playback::LongTimeFormat timeFormat_;
};

extern TForm1* Form1;

// Module-level values of the main window.
extern bool CloseAfterPlay;
extern int WindStep;
extern int WindDirection;
