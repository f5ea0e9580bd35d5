// The playlist, the opening of a track and the command line of the main window.
#include "media/device/TMediaPlayer.h"
#include "playback/CommandLine.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <algorithm>
#include <climits>

namespace {

int trackBarValue(std::int64_t milliseconds) {
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}

} // namespace

void TForm1::showTrackName() {
    const QString title = quavero::playback::displayName(MediaPlayer->FileName()) +
                          QStringLiteral(" - ") + QStringLiteral("Quavero");
    setWindowTitle(title);
    Application->SetTitle(title);
}

void TForm1::setUpTrackBar(int divisor) {
    Track->SetMin(0);
    Track->SetMax(trackBarValue(MediaPlayer->Length()));
    Track->SetPosition(0);
    Track->SetPageSize(Track->Max() / divisor);
}

void TForm1::OpenTrack(int index, OpenVariant variant) {
    // Reading an index the list lacks gives the empty text, which the device refuses to open.
    MediaPlayer->SetFileName(cmbPaths->itemText(index));
    showTrackName();
    MediaPlayer->Open();
    MediaPlayer->SetTimeFormat(tfMilliseconds);

    if (variant == OpenVariant::Pick) {
        // A pick seeks to the start and sets the bar before the length text, with half the page.
        MediaPlayer->SetPosition(0);
        setUpTrackBar(20);
        setLengthText(FormatPlayTime(MediaPlayer->Length()));
        return;
    }
    setLengthText(FormatPlayTime(MediaPlayer->Length()));
    setUpTrackBar(10);
    if (variant == OpenVariant::StartUp || variant == OpenVariant::Dialog) {
        btnBarPlay->setEnabled(true);
        btnBarBack->setEnabled(true);
        btnBarFor->setEnabled(true);
        Track->setEnabled(true);
        cmbFiles->setEnabled(true);
        focusFirstEnabledControl();
    }
}

void TForm1::mnuFileOpenClick() {
    if (!dlgOpenDialog.Execute())
        return;
    openChosenFiles();
}

void TForm1::openChosenFiles() {
    cmbFiles->clear();
    cmbPaths->clear();
    cmbPaths->addItems(dlgOpenDialog.Files());
    dlgOpenDialog.SetInitialDir(QString());
    for (int i = 0; i < cmbPaths->count(); ++i)
        cmbFiles->addItem(quavero::playback::displayName(cmbPaths->itemText(i)));
    cmbFiles->setCurrentIndex(0);
    OpenTrack(0, OpenVariant::Dialog);
}

void TForm1::btnBarOpenClick() {
    mnuFileOpenClick();
}

void TForm1::cmbFilesChange() {
    MediaPlayer->Stop();
    OpenTrack(cmbFiles->currentIndex(), OpenVariant::Pick);
    if (!btnBarPlay->isEnabled())
        MediaPlayer->Play();
}

void TForm1::readCommandLine() {
    // The program receives its parameters already split; the launcher, which may have started the
    // first file already, reads them by the same rule.
    const quavero::playback::StartUpList list = quavero::playback::startUpListOf(parameters_);
    if (list.files.isEmpty() && !list.closeAfterPlay)
        return;
    CloseAfterPlay = list.closeAfterPlay;
    for (const QString& path : list.files) {
        cmbPaths->addItem(path);
        cmbFiles->addItem(quavero::playback::displayName(path));
    }
    cmbFiles->setCurrentIndex(0);
    OpenTrack(0, OpenVariant::StartUp);
    if (CloseAfterPlay) {
        btnBarPlay->setEnabled(false);
        btnBarStop->setEnabled(true);
        MediaPlayer->Play();
        Timer2->SetEnabled(true);
    }
}
