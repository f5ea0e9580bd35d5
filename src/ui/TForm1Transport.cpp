// Play, stop and what happens when a track ends. The transport's state is the pair of enabled
// flags of btnBarPlay and btnBarStop: playing is play disabled and stop enabled.
#include "media/device/TMediaPlayer.h"
#include "ui/TForm1.h"

void TForm1::btnBarPlayClick() {
    MediaPlayer->Play();
    btnBarPlay->setEnabled(false);
    btnBarStop->setEnabled(true);
    Timer2->SetEnabled(true);
}

void TForm1::btnBarStopClick() {
    MediaPlayer->Stop();
    btnBarStop->setEnabled(false);
    btnBarPlay->setEnabled(true);
    Timer2->SetEnabled(false);
    CloseAfterPlay = false;
}

void TForm1::MediaPlayerNotify() {
    switch (MediaPlayer->NotifyValue()) {
    case nvSuccessful:
        MPSuccess();
        break;
    case nvAborted:
        MPAbort();
        break;
    case nvSuperseded:
    case nvFailure:
        break;
    }
}

void TForm1::MPSuccess() {
    // The notice is posted: it may find the player in another state than the one that started
    // playback, and then it means nothing.
    if (btnBarPlay->isEnabled() || !btnBarStop->isEnabled())
        return;
    const int count = cmbFiles->count();
    const int current = cmbFiles->currentIndex();
    if (current < count - 1) {
        btnBarStop->setEnabled(false);
        cmbFiles->setCurrentIndex(current + 1);
        OpenTrack(current + 1, OpenVariant::Advance);
        MediaPlayer->Play();
        btnBarStop->setEnabled(true);
        btnBarBack->setEnabled(true);
        btnBarFor->setEnabled(true);
        return;
    }
    btnBarStop->setEnabled(false);
    btnBarPlay->setEnabled(true);
    // Show the stopped state before the first entry is opened again.
    ToolBar->repaint();
    cmbFiles->setCurrentIndex(0);
    OpenTrack(0, OpenVariant::Wrap);
    if (CloseAfterPlay) {
        Close();
    } else if (mnuOptRound->Checked()) {
        btnBarStop->setEnabled(true);
        btnBarPlay->setEnabled(false);
        MediaPlayer->Play();
    }
}

void TForm1::MPAbort() {}
