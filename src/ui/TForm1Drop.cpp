// Files dropped on the main window: the sound files among them are taken as the open dialog's
// choice, in the order they were dropped.
#include "playback/CommandLine.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

const QString uriListFormat = QStringLiteral("text/uri-list");

// Read from the list's own bytes: Qt's reading of it loses names that are not valid UTF-8.
QStringList droppedSoundFiles(const QMimeData* data) {
    return data == nullptr ? QStringList()
                           : quavero::playback::soundFilesOfUriList(data->data(uriListFormat));
}

} // namespace

void TForm1::openAsChosen(const QStringList& files) {
    dlgOpenDialog.acceptFiles(files);
    openChosenFiles();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // Only a drag that holds a sound file is welcome; the pointer shows it before the drop.
    if (!droppedSoundFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = droppedSoundFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    quavero::ui::guarded([&] { openAsChosen(files); })();
}
